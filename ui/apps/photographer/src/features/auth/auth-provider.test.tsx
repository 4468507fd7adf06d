import { act, render, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { describe, expect, it, vi } from "vitest";

import type { AuthAdapter } from "./adapter/auth-adapter";
import { useAuth, type AuthUser } from "./auth-context";
import { AuthProvider } from "./auth-provider";

const ana: AuthUser = { userId: "u-ana", email: "ana@example.com", groups: ["photographer"] };
const ben: AuthUser = { userId: "u-ben", email: "ben@example.com", groups: [] };

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function adapterWith(getCurrentUser: AuthAdapter["getCurrentUser"]): AuthAdapter & { signOut: ReturnType<typeof vi.fn> } {
  return {
    getCurrentUser: vi.fn(getCurrentUser),
    getToken: vi.fn(async () => "id"),
    requestMagicLink: vi.fn(async () => {}),
    signInWithMagicLink: vi.fn(async () => ben),
    signOut: vi.fn(async () => {}),
  };
}

const wrapperFor = (adapter: AuthAdapter) =>
  function Wrapper({ children }: { children: ReactNode }) {
    return <AuthProvider adapter={adapter}>{children}</AuthProvider>;
  };

describe("AuthProvider", () => {
  it("shows nothing until the restore ends, then the restored user", async () => {
    const restore = deferred<AuthUser | null>();
    const { queryByText, findByText } = render(
      <AuthProvider adapter={adapterWith(() => restore.promise)}>
        <Probe />
      </AuthProvider>,
    );
    expect(queryByText(/signed/)).toBeNull();
    restore.resolve(ana);
    expect(await findByText("signed in as u-ana")).toBeTruthy();
  });

  it("keeps a sign-in made while a slow retry of the restore runs", async () => {
    const first = deferred<AuthUser | null>();
    const slow = deferred<AuthUser | null>();
    const answers = [first.promise, slow.promise];
    const adapter = adapterWith(() => answers.shift()!);
    const { result } = renderHook(() => useAuth(), { wrapper: wrapperFor(adapter) });
    first.resolve(null);
    await waitFor(() => expect(result.current.isLoading).toBe(false));
    let retried: Promise<boolean> | undefined;
    act(() => {
      retried = result.current.retrySessionRestore();
    });
    await act(async () => {
      await result.current.signInWithMagicLink!("ben@example.com", "tok", "photographer-login");
    });
    expect(result.current.user).toEqual(ben);
    await act(async () => {
      slow.resolve(ana);
      await retried;
    });
    expect(result.current.user).toEqual(ben);
  });

  it("keeps a sign-out made while a restore runs", async () => {
    const first = deferred<AuthUser | null>();
    const slow = deferred<AuthUser | null>();
    const answers = [first.promise, slow.promise];
    const adapter = adapterWith(() => answers.shift()!);
    const { result } = renderHook(() => useAuth(), { wrapper: wrapperFor(adapter) });
    first.resolve(ana);
    await waitFor(() => expect(result.current.user).toEqual(ana));
    let retried: Promise<boolean> | undefined;
    act(() => {
      retried = result.current.retrySessionRestore();
    });
    await act(() => result.current.signOut());
    await act(async () => {
      slow.resolve(ana);
      await retried;
    });
    expect(result.current.user).toBeNull();
    expect(adapter.signOut).toHaveBeenCalledTimes(1);
  });

  it("joins a running restore instead of starting a second", async () => {
    const first = deferred<AuthUser | null>();
    const adapter = adapterWith(() => first.promise);
    const { result } = renderHook(() => useAuth(), { wrapper: wrapperFor(adapter) });
    // The provider renders nothing while loading; ask through a fresh restore after it.
    first.resolve(null);
    await waitFor(() => expect(result.current.isLoading).toBe(false));
    const again = deferred<AuthUser | null>();
    (adapter.getCurrentUser as ReturnType<typeof vi.fn>).mockImplementation(() => again.promise);
    let a: Promise<boolean> | undefined;
    let b: Promise<boolean> | undefined;
    act(() => {
      a = result.current.retrySessionRestore();
      b = result.current.retrySessionRestore();
    });
    expect(a).toBe(b);
    again.resolve(ana);
    await act(async () => expect(await a).toBe(true));
    expect(adapter.getCurrentUser).toHaveBeenCalledTimes(2);
    expect(result.current.user).toEqual(ana);
  });

  it("marks a failed restore and clears the mark on a successful retry", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    let fail = true;
    const adapter = adapterWith(async () => {
      if (fail) throw Object.assign(new Error("network down"), { name: "NetworkError" });
      return ana;
    });
    const { result } = renderHook(() => useAuth(), { wrapper: wrapperFor(adapter) });
    await waitFor(() => expect(result.current.sessionRestoreFailed).toBe(true));
    expect(error).toHaveBeenCalledWith("[auth] Failed to restore session", expect.objectContaining({ errorName: "NetworkError" }));
    fail = false;
    await act(async () => expect(await result.current.retrySessionRestore()).toBe(true));
    expect(result.current.sessionRestoreFailed).toBe(false);
    expect(result.current.user).toEqual(ana);
    error.mockRestore();
  });

  it("refuses use outside the provider", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => renderHook(() => useAuth())).toThrow("useAuth must be used within an AuthProvider");
    error.mockRestore();
  });
});

function Probe() {
  const { user } = useAuth();
  return <p>{user === null ? "signed out" : `signed in as ${user.userId}`}</p>;
}
