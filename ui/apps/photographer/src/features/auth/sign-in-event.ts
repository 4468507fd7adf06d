// The analytics event of a completed sign-in, whichever way it was made.
import type { AuthUser } from "./auth-context";

export function signInEvent(user: AuthUser): [string, Record<string, unknown>] {
  return ["user_logged_in", { userId: user.userId, role: user.groups[0] ?? "unknown" }];
}
