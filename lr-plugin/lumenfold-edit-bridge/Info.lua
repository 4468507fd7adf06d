--[[
Lumenfold Edit Bridge for Lightroom Classic.

Imports the photos that Lumenfold Photographer places in its outbox, shows
that the bridge is alive, exports finished edits into the inbox and reports
the photos rejected in Lightroom. The application reads the VERSION table
below to tell whether the installed copy is current.
]]

return {
  LrSdkVersion = 10.0,
  LrSdkMinimumVersion = 6.0,
  LrToolkitIdentifier = "com.lumenfold.photographer.editbridge",
  LrPluginName = "Lumenfold Edit Bridge",
  LrPluginInfoUrl = "https://lumenfold.com",

  LrInitPlugin = "Init.lua",
  LrShutdownPlugin = "Shutdown.lua",

  LrExportServiceProvider = {
    title = "Lumenfold Inbox",
    file = "InboxExportService.lua",
  },

  LrLibraryMenuItems = {
    {
      title = "Send Edits to Lumenfold",
      file = "SendEditsMenuItem.lua",
      enabledWhen = "photosSelected",
    },
    {
      title = "Report Rejected Photos to Lumenfold",
      file = "ReportRejectsMenuItem.lua",
    },
  },

  VERSION = { major = 1, minor = 0, revision = 0, build = 1 },
}
