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
  }
} as const;
