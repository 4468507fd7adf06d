--[[
The export destination "Lumenfold Inbox": renders JPEG files and delivers
each to the application's inbox under the name Lumenfold expects.
]]

local LrFileUtils = import "LrFileUtils"

local EditsExporter = require "EditsExporter"

return {
  hideSections = { "exportLocation", "fileNaming", "video" },
  allowFileFormats = { "JPEG" },
  allowColorSpaces = { "sRGB" },
  canExportVideo = false,

  processRenderedPhotos = function(_, exportContext)
    local config, why = EditsExporter.config()
    local progress = exportContext:configureProgress({ title = "Sending edits to Lumenfold" })
    for _, rendition in exportContext:renditions() do
      local ok, rendered = rendition:waitForRender()
      if ok and config then
        local engagementId, outboxName = EditsExporter.origin(config, rendition.photo)
        if engagementId then
          EditsExporter.deliver(config, engagementId, outboxName, rendered)
        else
          rendition:uploadFailed("not a photo sent by Lumenfold")
        end
        LrFileUtils.delete(rendered)
      elseif not config then
        rendition:uploadFailed(why)
      end
    end
    progress:done()
  end,
}
