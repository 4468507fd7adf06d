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
  },
  "notFound": {
    "title": "Page not found",
    "body": "We couldn't find what you're looking for."
  },
  "routeErrorScreen": {
    "title": "This page couldn't load",
    "body": "Something went wrong while opening this page. Try again, or go back to the home page.",
    "retry": "Try again",
    "goHome": "Go to home page"
  },
  "routePendingScreen": {
    "label": "Loading page"
  },
  "sessionRestoreError": {
    "title": "We couldn't check your sign-in",
    "body": "Something went wrong reaching our sign-in service. Check your connection and try again.",
    "retry": "Try again",
    "signInAgain": "Sign in again",
    "signOutFailed": "We couldn't sign you out. Please try again."
  }
} as const;
