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
  }
} as const;
