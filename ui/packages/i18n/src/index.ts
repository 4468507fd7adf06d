export { t, type MessageKey } from "./messages";
