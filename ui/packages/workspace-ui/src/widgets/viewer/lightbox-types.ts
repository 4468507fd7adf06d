import type { ButtonProps } from "@mui/material/Button";
import type { ReactNode } from "react";

export interface LightboxAction {
  id: string;
  label: ReactNode;
  icon?: ReactNode;
  onClick: () => void;
  disabled?: boolean;
  variant?: ButtonProps["variant"];
  color?: ButtonProps["color"];
  /** One character; pressing it (any case) runs the action. */
  shortcut?: string;
}

export interface LightboxCarousel {
  hasPrev: boolean;
  hasNext: boolean;
  onPrev: () => void;
  onNext: () => void;
  counter?: ReactNode;
}

export interface LightboxFooter {
  primary?: ReactNode;
  secondary?: ReactNode;
  context?: ReactNode;
  detail?: ReactNode;
}

export interface LightboxLabels {
  dialog: string;
  close: string;
  previous: string;
  next: string;
}
