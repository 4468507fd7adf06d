--[[
Library > Plug-in Extras > Report Rejected Photos to Lumenfold: for every
configured engagement with photos in this catalog, writes the complete list
of the stems flagged as rejected (a later report replaces an earlier one).
]]

local LrApplication = import "LrApplication"
local LrDialogs = import "LrDialogs"
local LrFileUtils = import "LrFileUtils"
local LrTasks = import "LrTasks"

local BridgeCore = require "BridgeCore"
local EditsExporter = require "EditsExporter"

LrTasks.startAsyncTask(function()
  local config, why = EditsExporter.config()
  if not config then
    LrDialogs.message("Lumenfold Edit Bridge", why, "warning")
    return
  end
  local catalog = LrApplication.activeCatalog()
  local reported = 0
  for engagementId in pairs(config.engagements) do
    local folder = BridgeCore.outboxFolder(config, engagementId)
    if LrFileUtils.exists(folder) == "directory" then
      local stems, seen = {}, false
      for path in LrFileUtils.files(folder) do
        local photo = catalog:findPhotoByPath(path)
        if photo then
          seen = true
          if photo:getRawMetadata("pickStatus") == -1 then
            stems[#stems + 1] = (BridgeCore.splitName(BridgeCore.leafName(path)))
          end
        end
      end
      if seen then
        LrFileUtils.createAllDirectories(BridgeCore.inboxFolder(config, engagementId))
        if BridgeCore.writeStatus(config, engagementId, stems) then reported = reported + 1 end
      end
    end
  end
  LrDialogs.showBezel("Rejections reported for " .. reported .. " engagement(s)")
end)
