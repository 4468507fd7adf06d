// The shared namespace, common to the service's applications (en).
export default {
  "errorReference": {
    "label": "Reference ID: {{id}}"
  },
  "shareLogs": {
    "title": "Share anonymous usage data",
    "toggleLabel": "Share anonymous usage data",
    "description": "Help improve Lumenfold by sharing anonymous usage data. Error and crash reports are always shared."
  },
  "appearance": {
    "title": "Appearance",
    "system": "System",
    "light": "Light",
    "dark": "Dark"
  },
  "languageSwitcher": {
    "label": "Language"
  },
  "mobileNav": {
    "menu": "Navigation menu",
    "open": "Open navigation menu",
    "close": "Close navigation menu"
  }
} as const;
