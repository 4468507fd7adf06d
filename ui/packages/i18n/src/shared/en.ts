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
  },
  "googleSignIn": {
    "continue": "Continue with Google",
    "pending": "Signing you in with Google…"
  },
  "oauthCallback": {
    "processingLabel": "Finishing sign-in",
    "processing": "Finishing sign-in…",
    "linkedRetry": "Finishing sign-in… reopening Google in your browser",
    "errorTitle": "Sign-in failed",
    "errorBody": "Something went wrong completing your Google sign-in.",
    "tryAgain": "Try again",
    "useEmailTitle": "Use your email sign-in link",
    "useEmailBody": "We couldn't sign you in with Google for this email address. Sign in with the link we email you instead.",
    "useEmailAction": "Sign in with email",
    "rejectedHint": "To use a different Google account, switch to it (or add it) in Google first, then go back and sign in again.",
    "backToSignIn": "Back to sign in",
    "rejected": {
      "SCHOOL_ADMIN_NOT_INVITED": {
        "title": "This account hasn't been invited",
        "body": "School administrator accounts are invite-only. Ask your photographer for an invitation."
      },
      "ADMIN_NOT_INVITED": {
        "title": "This account hasn't been invited",
        "body": "Lumenfold staff accounts are invite-only. Ask a Lumenfold administrator to invite you."
      },
      "ADMIN_DOMAIN_NOT_ALLOWED": {
        "title": "Use your Lumenfold Google account",
        "body": "Only Google accounts of the lumenfold.com domain can sign in here."
      },
      "GOOGLE_LINK_CONFLICT": {
        "title": "This Google account is already connected",
        "body": "This Google account is already connected to a different Lumenfold account. Sign in with email instead, or contact support."
      }
    }
  },
  "address": {
    "street1": "Street address",
    "street2": "Apartment, suite, etc. (optional)",
    "city": "City",
    "state": "State",
    "postalCode": "ZIP code",
    "statePlaceholder": "Select a state",
    "searchHint": "Select a suggestion or type the address in below.",
    "noMatches": "No matching addresses — you can fill in the fields below",
    "unavailable": "Suggestions are unavailable — you can type the address",
    "required": "This field is required.",
    "postalCodeInvalid": "Enter a valid ZIP code.",
    "stateInvalid": "Enter a valid 2-letter state code."
  }
} as const;
