-- Library > Plug-in Extras > Send Edits to Lumenfold: the selected photos.
local LrDialogs = import "LrDialogs"
local LrTasks = import "LrTasks"

local EditsExporter = require "EditsExporter"

LrTasks.startAsyncTask(function()
  local config, why = EditsExporter.config()
  if not config then
    LrDialogs.message("Lumenfold Edit Bridge", why, "warning")
    return
  end
  local delivered = EditsExporter.run(config, EditsExporter.selectedPhotos())
  LrDialogs.showBezel(delivered .. " edit(s) sent to Lumenfold")
end)
