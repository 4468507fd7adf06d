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
  },
  "googleSignIn": {
    "continue": "Continuer avec Google",
    "pending": "Connexion avec Google…"
  },
  "oauthCallback": {
    "processingLabel": "Finalisation de la connexion",
    "processing": "Finalisation de la connexion…",
    "linkedRetry": "Finalisation de la connexion… réouverture de Google dans votre navigateur",
    "errorTitle": "La connexion a échoué",
    "errorBody": "Un problème est survenu lors de votre connexion avec Google.",
    "tryAgain": "Réessayer",
    "useEmailTitle": "Utilisez votre lien de connexion par e-mail",
    "useEmailBody": "Nous n'avons pas pu vous connecter avec Google pour cette adresse e-mail. Connectez-vous plutôt avec le lien que nous vous envoyons par e-mail.",
    "useEmailAction": "Se connecter par e-mail",
    "rejectedHint": "Pour utiliser un autre compte Google, passez d'abord à ce compte (ou ajoutez-le) dans Google, puis revenez vous connecter.",
    "backToSignIn": "Retour à la connexion",
    "rejected": {
      "SCHOOL_ADMIN_NOT_INVITED": {
        "title": "Ce compte n'a pas été invité",
        "body": "Les comptes d'administrateur scolaire sont sur invitation uniquement. Demandez une invitation à votre photographe."
      },
      "ADMIN_NOT_INVITED": {
        "title": "Ce compte n'a pas été invité",
        "body": "Les comptes du personnel de Lumenfold sont sur invitation uniquement. Demandez à un administrateur de Lumenfold de vous inviter."
      },
      "ADMIN_DOMAIN_NOT_ALLOWED": {
        "title": "Utilisez votre compte Google Lumenfold",
        "body": "Seuls les comptes Google du domaine lumenfold.com peuvent se connecter ici."
      },
      "GOOGLE_LINK_CONFLICT": {
        "title": "Ce compte Google est déjà connecté",
        "body": "Ce compte Google est déjà connecté à un autre compte Lumenfold. Connectez-vous plutôt par e-mail ou contactez l'assistance."
      }
    }
  },
  "address": {
    "street1": "Adresse",
    "street2": "Appartement, bureau, etc. (facultatif)",
    "city": "Ville",
    "state": "État",
    "postalCode": "Code ZIP",
    "statePlaceholder": "Sélectionnez un État",
    "searchHint": "Choisissez une suggestion ou saisissez l'adresse ci-dessous.",
    "noMatches": "Aucune adresse correspondante — vous pouvez remplir les champs ci-dessous",
    "unavailable": "Les suggestions ne sont pas disponibles — vous pouvez saisir l'adresse",
    "required": "Ce champ est obligatoire.",
    "postalCodeInvalid": "Saisissez un code ZIP valide.",
    "stateInvalid": "Saisissez un code d'État valide à 2 lettres."
  }
} as const;
