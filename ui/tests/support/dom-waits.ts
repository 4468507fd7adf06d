// Screens load their routes lazily; on a busy machine the first render of a
// lazy screen can take longer than the testing library's one-second default,
// so every findBy/waitFor waits up to five seconds, times the machine's load,
// before failing.
import { configure } from "@testing-library/dom";

import { loadFactor } from "./load-factor";

configure({ asyncUtilTimeout: 5_000 * loadFactor });
