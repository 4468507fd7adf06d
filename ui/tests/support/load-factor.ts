/// <reference types="node" />
import { availableParallelism, loadavg } from "node:os";

// How busy the machine is as a run starts: the one-minute load average over
// the cores this process may use, at least 1. The bounds of the test runs'
// waits are multiplied by it, so that a busy machine is not mistaken for a
// broken page; every wait still ends on its event.
export const loadFactor = Math.max(1, Math.ceil(loadavg()[0] / availableParallelism()));
