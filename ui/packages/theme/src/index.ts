// The faces come with the theme, so that whatever names a family also ships it.
import "./fonts.css";

export { fontFamilies, type FontRole } from "./fonts";
