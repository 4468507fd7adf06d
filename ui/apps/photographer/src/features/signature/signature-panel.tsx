// The photographer's signature: shown during onboarding and on the settings page.
import type { ReactElement } from "react";

export interface SignaturePanelProps {
  /** Called once a signature has been adopted and saved. */
  onAdopted?: () => void;
}

export function SignaturePanel(_props: SignaturePanelProps): ReactElement | null {
  return null;
}
