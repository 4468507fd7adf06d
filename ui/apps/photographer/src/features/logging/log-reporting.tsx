import { useEffect } from "react";

import { inShell } from "../shell-bridge/shell";
import { attachCoreErrorMirror } from "./core-log-mirror";
import { attachCrashListeners } from "./crash-reports";
import { startLogShipper, type ShipperSession } from "./log-shipper";
import { checkUncleanExit } from "./run-health";

export interface LogReportingProps {
  apiBaseUrl: string;
  /** Who is signed in; nobody until the sign-in session says otherwise. */
  session?: () => ShipperSession;
}

const anonymous = (): ShipperSession => ({});

/** The root's logging: crash listeners, the shipper, the core's errors and the previous run's health. */
export function LogReporting({ apiBaseUrl, session = anonymous }: LogReportingProps) {
  useEffect(() => {
    attachCrashListeners();
    const shipper = startLogShipper({ apiBaseUrl, inShell: inShell(), session });
    let detachMirror: (() => void) | undefined;
    let stopped = false;
    void attachCoreErrorMirror().then((detach) => {
      if (stopped) detach();
      else detachMirror = detach;
    });
    return () => {
      stopped = true;
      detachMirror?.();
      void shipper.stop();
    };
  }, [apiBaseUrl, session]);

  useEffect(() => {
    void checkUncleanExit();
  }, []);

  return null;
}
