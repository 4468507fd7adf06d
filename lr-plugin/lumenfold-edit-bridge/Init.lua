--[[
Starts the bridge's background task: every few seconds it reads the bridge
configuration, writes the heartbeat and imports the photos that arrived in
the outbox folders of the configured engagements.
]]

local LrApplication = import "LrApplication"
local LrFileUtils = import "LrFileUtils"
local LrLogger = import "LrLogger"
local LrPathUtils = import "LrPathUtils"
local LrPrefs = import "LrPrefs"
local LrTasks = import "LrTasks"

local BridgeCore = require "BridgeCore"

local logger = LrLogger("LumenfoldEditBridge")
logger:enable("logfile")

local info = dofile(_PLUGIN.path .. "/Info.lua")
local pluginVersion = string.format("%d.%d.%d", info.VERSION.major, info.VERSION.minor, info.VERSION.revision)

local pollSeconds = 10

local prefs = LrPrefs.prefsForPlugin()
prefs.generation = (prefs.generation or 0) + 1
prefs.imported = prefs.imported or {}

_G.LumenfoldBridgeRunning = true

local state = { generation = prefs.generation, ticks = 0, imports = 0 }

local function importArrivals(config)
  local catalog = LrApplication.activeCatalog()
  for engagementId in pairs(config.engagements) do
    local folder = BridgeCore.outboxFolder(config, engagementId)
    if LrFileUtils.exists(folder) == "directory" then
      local arrivals = {}
      for path in LrFileUtils.files(folder) do
        if BridgeCore.isImportable(BridgeCore.leafName(path)) and not prefs.imported[path] then
          arrivals[#arrivals + 1] = path
        end
      end
      if #arrivals > 0 then
        catalog:withWriteAccessDo("Import from Lumenfold", function()
          for _, path in ipairs(arrivals) do
            if not catalog:findPhotoByPath(path) then catalog:addPhoto(path) end
          end
        end)
        local imported = prefs.imported
        for _, path in ipairs(arrivals) do imported[path] = true end
        prefs.imported = imported
        state.imports = state.imports + #arrivals
        logger:info("imported " .. #arrivals .. " photo(s) for engagement " .. engagementId)
      end
    end
  end
end

LrTasks.startAsyncTask(function()
  local configPath = BridgeCore.configPath(LrPathUtils.getStandardFilePath("appData"))
  while _G.LumenfoldBridgeRunning do
    state.ticks = state.ticks + 1
    local config, why = BridgeCore.readConfig(configPath)
    if config then
      local ok, writeWhy = BridgeCore.writeHeartbeat(config, state, pluginVersion)
      if not ok then logger:warn("heartbeat not written: " .. tostring(writeWhy)) end
      local imported, importWhy = LrTasks.pcall(importArrivals, config)
      if not imported then logger:warn("import failed: " .. tostring(importWhy)) end
    elseif state.ticks == 1 then
      logger:info(why)
    end
    LrTasks.sleep(pollSeconds)
  end
end)
