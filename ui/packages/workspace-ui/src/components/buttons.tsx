import Button, { type ButtonProps } from "@mui/material/Button";

/** The toolkit's button, contained unless another variant is asked for. */
export function AppButton({ variant = "contained", ...props }: ButtonProps) {
  return <Button variant={variant} {...props} />;
}
