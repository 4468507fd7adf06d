// The shared namespace, common to the service's applications (es).
export default {
  "errorReference": {
    "label": "ID de referencia: {{id}}"
  },
  "shareLogs": {
    "title": "Compartir datos de uso anónimos",
    "toggleLabel": "Compartir datos de uso anónimos",
    "description": "Ayuda a mejorar Lumenfold compartiendo datos de uso anónimos. Los informes de errores y fallos siempre se comparten."
  },
  "appearance": {
    "title": "Apariencia",
    "system": "Sistema",
    "light": "Claro",
    "dark": "Oscuro"
  },
  "languageSwitcher": {
    "label": "Idioma"
  },
  "mobileNav": {
    "menu": "Menú de navegación",
    "open": "Abrir el menú de navegación",
    "close": "Cerrar el menú de navegación"
  },
  "notFound": {
    "title": "Página no encontrada",
    "body": "No encontramos lo que buscas."
  },
  "routeErrorScreen": {
    "title": "No se pudo cargar esta página",
    "body": "Algo salió mal al abrir esta página. Inténtalo de nuevo o vuelve a la página de inicio.",
    "retry": "Intentar de nuevo",
    "goHome": "Ir a la página de inicio"
  },
  "routePendingScreen": {
    "label": "Cargando la página"
  },
  "sessionRestoreError": {
    "title": "No pudimos comprobar tu inicio de sesión",
    "body": "Algo salió mal al contactar con nuestro servicio de inicio de sesión. Revisa tu conexión e inténtalo de nuevo.",
    "retry": "Intentar de nuevo",
    "signInAgain": "Volver a iniciar sesión",
    "signOutFailed": "No pudimos cerrar tu sesión. Inténtalo de nuevo."
  },
  "googleSignIn": {
    "continue": "Continuar con Google",
    "pending": "Iniciando sesión con Google…"
  },
  "oauthCallback": {
    "processingLabel": "Finalizando el inicio de sesión",
    "processing": "Finalizando el inicio de sesión…",
    "linkedRetry": "Finalizando el inicio de sesión… reabriendo Google en tu navegador",
    "errorTitle": "No se pudo iniciar sesión",
    "errorBody": "Algo salió mal al completar tu inicio de sesión con Google.",
    "tryAgain": "Intentar de nuevo",
    "useEmailTitle": "Usa tu enlace de acceso por correo",
    "useEmailBody": "No pudimos iniciar tu sesión con Google para este correo. Inicia sesión con el enlace que te enviamos por correo.",
    "useEmailAction": "Iniciar sesión con correo",
    "rejectedHint": "Para usar otra cuenta de Google, cámbiate a ella (o añádela) primero en Google y luego vuelve e inicia sesión de nuevo.",
    "backToSignIn": "Volver a iniciar sesión",
    "rejected": {
      "SCHOOL_ADMIN_NOT_INVITED": {
        "title": "Esta cuenta no ha sido invitada",
        "body": "Las cuentas de administradores escolares son solo por invitación. Pide una invitación a tu fotógrafo."
      },
      "ADMIN_NOT_INVITED": {
        "title": "Esta cuenta no ha sido invitada",
        "body": "Las cuentas del personal de Lumenfold son solo por invitación. Pide a un administrador de Lumenfold que te invite."
      },
      "ADMIN_DOMAIN_NOT_ALLOWED": {
        "title": "Usa tu cuenta de Google de Lumenfold",
        "body": "Aquí solo pueden iniciar sesión las cuentas de Google del dominio lumenfold.com."
      },
      "GOOGLE_LINK_CONFLICT": {
        "title": "Esta cuenta de Google ya está conectada",
        "body": "Esta cuenta de Google ya está conectada a otra cuenta de Lumenfold. Inicia sesión con tu correo o contacta con soporte."
      }
    }
  },
  "address": {
    "street1": "Dirección",
    "street2": "Apartamento, suite, etc. (opcional)",
    "city": "Ciudad",
    "state": "Estado",
    "postalCode": "Código postal",
    "statePlaceholder": "Selecciona un estado",
    "searchHint": "Selecciona una sugerencia o escribe la dirección abajo.",
    "noMatches": "No hay direcciones que coincidan — puedes completar los campos de abajo",
    "unavailable": "Las sugerencias no están disponibles — puedes escribir la dirección",
    "required": "Este campo es obligatorio.",
    "postalCodeInvalid": "Introduce un código postal válido.",
    "stateInvalid": "Introduce un código de estado válido de 2 letras."
  }
} as const;
