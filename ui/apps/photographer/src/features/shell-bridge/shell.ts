// The shell's side of the page: the glue object the desktop shell puts into
// the page before any of its scripts run. In a plain browser it is absent.
export interface ShellEvent<T = unknown> {
  event: string;
  payload: T;
}

export type Unlisten = () => void;

export interface ShellIpc {
  invoke(command: string, args?: unknown): Promise<unknown>;
  listen<T>(event: string, handler: (event: ShellEvent<T>) => void): Promise<Unlisten>;
  convertFileSrc(path: string): string;
}

declare global {
  interface Window {
    __LUMENFOLD_IPC__?: ShellIpc;
  }
}

export function shellIpc(): ShellIpc | undefined {
  return typeof window === "undefined" ? undefined : window.__LUMENFOLD_IPC__;
}

/** True inside the desktop shell's web view, false in a plain browser. */
export function inShell(): boolean {
  return shellIpc() !== undefined;
}

/** The glue, or the platform's error when the page runs outside the shell. */
export function requireShell(): ShellIpc {
  const ipc = shellIpc();
  if (ipc === undefined) throw new Error("The desktop shell is not available in this window");
  return ipc;
}

/** Calls one of the shell's own operations ("<module>|<operation>"). */
export function invokeShell<T>(operation: string, args?: unknown): Promise<T> {
  try {
    return requireShell().invoke(`shell:${operation}`, args) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}
