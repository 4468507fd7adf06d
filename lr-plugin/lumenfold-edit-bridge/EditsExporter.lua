--[[
Renders finished edits as JPEG files and hands each to the application's
inbox as {inbox}/{engagementId}/{stem}.jpg. A photo belongs to the
engagement whose outbox folder holds its file; photos from anywhere else
are skipped.
]]

local LrApplication = import "LrApplication"
local LrExportSession = import "LrExportSession"
local LrFileUtils = import "LrFileUtils"
local LrPathUtils = import "LrPathUtils"

local BridgeCore = require "BridgeCore"

local EditsExporter = {}

-- The engagement and outbox file name of `photo`, or nil.
function EditsExporter.origin(config, photo)
  local path = photo:getRawMetadata("path")
  local engagementId = BridgeCore.parentName(path)
  if not engagementId or not config.engagements[engagementId] then return nil end
  local expected = BridgeCore.join(BridgeCore.outboxFolder(config, engagementId), BridgeCore.leafName(path))
  if expected ~= path then return nil end
  return engagementId, BridgeCore.leafName(path)
end

-- Moves one rendered file into the inbox under its edit name. The name is
-- taken by a rename so that the application never sees a half-copied file.
function EditsExporter.deliver(config, engagementId, outboxName, renderedPath)
  local folder = BridgeCore.inboxFolder(config, engagementId)
  LrFileUtils.createAllDirectories(folder)
  local target = BridgeCore.join(folder, BridgeCore.editName(outboxName))
  local temp = target .. ".partial"
  if LrFileUtils.exists(temp) then LrFileUtils.delete(temp) end
  local copied = LrFileUtils.copy(renderedPath, temp)
  if not copied then return false, "could not copy into the inbox" end
  local ok, why = os.rename(temp, target)
  if not ok then
    LrFileUtils.delete(temp)
    return false, why
  end
  return true
end

function EditsExporter.exportSettings(folder)
  return {
    LR_export_destinationType = "specificFolder",
    LR_export_destinationPathPrefix = folder,
    LR_export_useSubfolder = false,
    LR_collisionHandling = "overwrite",
    LR_format = "JPEG",
    LR_jpeg_quality = 0.92,
    LR_export_colorSpace = "sRGB",
    LR_size_doConstrain = false,
    LR_reimportExportedPhoto = false,
    LR_renamingTokensOn = false,
  }
end

-- Renders `photos` into a temporary folder and delivers each; returns the
-- number delivered.
function EditsExporter.run(config, photos)
  local staging = LrPathUtils.child(LrPathUtils.getStandardFilePath("temp"), "lumenfold-edits")
  LrFileUtils.createAllDirectories(staging)
  local wanted = {}
  for _, photo in ipairs(photos) do
    if EditsExporter.origin(config, photo) then wanted[#wanted + 1] = photo end
  end
  local session = LrExportSession({ photosToExport = wanted, exportSettings = EditsExporter.exportSettings(staging) })
  local delivered = 0
  for _, rendition in session:renditions() do
    local ok, rendered = rendition:waitForRender()
    if ok then
      local engagementId, outboxName = EditsExporter.origin(config, rendition.photo)
      if engagementId and EditsExporter.deliver(config, engagementId, outboxName, rendered) then
        delivered = delivered + 1
      end
      LrFileUtils.delete(rendered)
    end
  end
  return delivered
end

function EditsExporter.config()
  return BridgeCore.readConfig(BridgeCore.configPath(LrPathUtils.getStandardFilePath("appData")))
end

function EditsExporter.selectedPhotos()
  return LrApplication.activeCatalog():getTargetPhotos()
end

return EditsExporter
