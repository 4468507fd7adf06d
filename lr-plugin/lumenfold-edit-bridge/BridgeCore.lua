--[[
The file contract with Lumenfold Photographer, free of Lightroom's own
modules so that it reads the same everywhere:

- the bridge configuration "edit-bridge-config.json" in the application's
  data folder: outbox and inbox roots, engagements by id, telemetry;
- the heartbeat ".lumenfold-heartbeat.json" in the outbox root: "ts" in
  whole seconds since the epoch, and counters;
- photos to edit in {outbox}/{engagementId}/, each with its XMP sidecar;
- finished edits in {inbox}/{engagementId}/{stem}.jpg, the stem being the
  outbox file's name without its extension;
- ".lumenfold-status.json" in {inbox}/{engagementId}/: version 1 and the
  stems rejected in Lightroom.
]]

local JsonLite = require "JsonLite"

local BridgeCore = {}

BridgeCore.appIdentifier = "com.lumenfold.photographer"
BridgeCore.configName = "edit-bridge-config.json"
BridgeCore.heartbeatName = ".lumenfold-heartbeat.json"
BridgeCore.statusName = ".lumenfold-status.json"
BridgeCore.importExtensions = {
  arw = true, cr2 = true, cr3 = true, dng = true, nef = true, nrw = true, orf = true, raf = true,
  rw2 = true, pef = true, srw = true, jpg = true, jpeg = true, tif = true, tiff = true,
}

local separator = package.config:sub(1, 1)

function BridgeCore.join(...)
  return table.concat({ ... }, separator)
end

-- "IMG_0042.CR3" -> "IMG_0042", "cr3"; a name without a dot has no extension.
function BridgeCore.splitName(name)
  local stem, extension = name:match("^(.+)%.([^.]+)$")
  if not stem then return name, nil end
  return stem, extension:lower()
end

function BridgeCore.leafName(path)
  return path:match("([^/\\]+)$") or path
end

function BridgeCore.parentName(path)
  return path:match("([^/\\]+)[/\\][^/\\]+$")
end

-- The edit of the outbox file `name`, as the application matches it.
function BridgeCore.editName(name)
  local stem = BridgeCore.splitName(name)
  return stem .. ".jpg"
end

function BridgeCore.configPath(appDataFolder)
  return BridgeCore.join(appDataFolder, BridgeCore.appIdentifier, BridgeCore.configName)
end

function BridgeCore.readFile(path)
  local file = io.open(path, "rb")
  if not file then return nil end
  local text = file:read("*a")
  file:close()
  return text
end

-- Writes beside the target, then renames over it: a reader sees the old
-- bytes or the new ones, never half a file.
function BridgeCore.writeFileReplacing(path, text)
  local temp = path .. ".tmp"
  local file, why = io.open(temp, "wb")
  if not file then return false, why end
  file:write(text)
  file:close()
  local ok, renameWhy = os.rename(temp, path)
  if not ok then
    os.remove(temp)
    return false, renameWhy
  end
  return true
end

-- The configuration, or nil and the reason.
function BridgeCore.readConfig(path)
  local text = BridgeCore.readFile(path)
  if not text then return nil, "no bridge configuration at " .. path end
  local config, why = JsonLite.decode(text)
  if type(config) ~= "table" then return nil, why or "the configuration is not an object" end
  if config.version ~= 1 then return nil, "unsupported configuration version" end
  if type(config.outboxPath) ~= "string" or type(config.inboxPath) ~= "string" then
    return nil, "the configuration names no outbox or inbox"
  end
  if type(config.engagements) ~= "table" then config.engagements = {} end
  return config
end

-- "ts" is whole seconds since the epoch: the application takes the plug-in
-- for alive while it is recent.
function BridgeCore.heartbeatRecord(state, pluginVersion)
  return {
    ts = os.time(),
    generation = state.generation,
    ticks = state.ticks,
    imports = state.imports,
    pluginVersion = pluginVersion,
  }
end

function BridgeCore.writeHeartbeat(config, state, pluginVersion)
  local record = BridgeCore.heartbeatRecord(state, pluginVersion)
  return BridgeCore.writeFileReplacing(BridgeCore.join(config.outboxPath, BridgeCore.heartbeatName),
    JsonLite.encode(record))
end

function BridgeCore.isImportable(name)
  if name:sub(1, 1) == "." then return false end
  local _, extension = BridgeCore.splitName(name)
  return extension ~= nil and BridgeCore.importExtensions[extension] == true
end

function BridgeCore.inboxFolder(config, engagementId)
  return BridgeCore.join(config.inboxPath, engagementId)
end

function BridgeCore.outboxFolder(config, engagementId)
  return BridgeCore.join(config.outboxPath, engagementId)
end

-- Each status file is the complete list of the engagement's rejected stems.
function BridgeCore.writeStatus(config, engagementId, rejectedStems)
  table.sort(rejectedStems)
  -- An empty Lua table would be written as an object.
  local stems = #rejectedStems == 0 and "[]" or JsonLite.encode(rejectedStems)
  local text = '{"rejectedStems":' .. stems .. ',"version":1}'
  return BridgeCore.writeFileReplacing(BridgeCore.join(BridgeCore.inboxFolder(config, engagementId),
    BridgeCore.statusName), text)
end

return BridgeCore
