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
  },
  "notFound": {
    "title": "Page introuvable",
    "body": "Nous n'avons pas trouvé ce que vous cherchez."
  },
  "routeErrorScreen": {
    "title": "Cette page n'a pas pu se charger",
    "body": "Une erreur s'est produite à l'ouverture de cette page. Réessayez ou revenez à la page d'accueil.",
    "retry": "Réessayer",
    "goHome": "Aller à la page d'accueil"
  },
  "routePendingScreen": {
    "label": "Chargement de la page"
  },
  "sessionRestoreError": {
    "title": "Nous n'avons pas pu vérifier votre connexion",
    "body": "Une erreur s'est produite en contactant notre service de connexion. Vérifiez votre connexion et réessayez.",
    "retry": "Réessayer",
    "signInAgain": "Se reconnecter",
    "signOutFailed": "Nous n'avons pas pu vous déconnecter. Veuillez réessayer."
  }
} as const;
