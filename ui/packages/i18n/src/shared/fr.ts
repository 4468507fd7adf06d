// The shared namespace, common to the service's applications (fr).
export default {
  "errorReference": {
    "label": "Identifiant de référence : {{id}}"
  },
  "shareLogs": {
    "title": "Partager des données d'utilisation anonymes",
    "toggleLabel": "Partager des données d'utilisation anonymes",
    "description": "Aidez à améliorer Lumenfold en partageant des données d'utilisation anonymes. Les rapports d'erreurs et de plantages sont toujours partagés."
  },
  "appearance": {
    "title": "Apparence",
    "system": "Système",
    "light": "Clair",
    "dark": "Sombre"
  },
  "languageSwitcher": {
    "label": "Langue"
  },
  "mobileNav": {
    "menu": "Menu de navigation",
    "open": "Ouvrir le menu de navigation",
    "close": "Fermer le menu de navigation"
  }
} as const;
