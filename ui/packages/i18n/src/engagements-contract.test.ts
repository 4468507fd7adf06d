import { describe, expect, it } from "vitest";

import { checkNamespace } from "./check-translations";
import { engagementsContract as contract } from "./engagements-contract";

/** A nested table holding `keys`, each text inserting `{{count}}` when plural. */
function table(keys: Iterable<string>, language: string): Record<string, unknown> {
  const root: Record<string, unknown> = {};
  for (const key of keys) {
    const path = key.split(".");
    let node = root;
    for (const part of path.slice(0, -1)) node = (node[part] ??= {}) as Record<string, unknown>;
    node[path.at(-1)!] = contract.pluralKeys.has(key) ? `${language} {{count}}` : `${language} ${key}`;
  }
  return root;
}

const keysOf = (...paths: string[]) => contract.groups.filter((g) => paths.includes(g.path)).flatMap((g) => g.keys);
const threeLanguages = (keys: string[]) => ({ en: table(keys, "en"), es: table(keys, "es"), fr: table(keys, "fr") });

describe("the engagements key set", () => {
  it("holds 649 keys with 41 plural pairs, each key in one group of a screen", () => {
    expect(contract.keys.size).toBe(649);
    expect(contract.pluralKeys.size).toBe(82);
    expect([...contract.keys].filter((key) => contract.groupOf(key) === undefined)).toEqual([]);
    expect(contract.groups.flatMap((g) => g.keys).sort()).toEqual([...contract.keys].sort());
    expect(contract.groups.filter((g) => g.keys.length === 0).map((g) => g.path)).toEqual([]);
    expect(contract.pluralKeys.has("ingest.settings.editor.capture_one")).toBe(false);
  });

  it.each([
    ["ingest.wizard.cameras.manual.codeLabel", "ingest.wizard.cameras"],
    ["ingest.rawImport.summary.processed_one", "ingest"],
    ["ingest.settings.editor.capture_one", "ingest.settings"],
    ["sessions.notFound", "sessions.notFound"],
    ["sessions.status.funnelReady", "sessions.status"],
    ["gallery.heading", "gallery.heading"],
    ["gallery.cull.progress.phase.face_stack", "gallery.cull"],
    ["deliveryBatch.packingList.printError", "deliveryBatch"],
  ])("puts %s in the group %s", (key, path) => {
    expect(contract.groupOf(key)?.path).toBe(path);
  });
});

describe("the engagements checker", () => {
  it("accepts whole groups in three languages, a one-word editor name included", () => {
    expect(checkNamespace("engagements", threeLanguages(keysOf("ingest.settings", "cameras", "gallery.cull")))).toEqual([]);
    expect(checkNamespace("engagements", { en: {}, es: {}, fr: {} })).toEqual([]);
  });

  it("refuses a key outside the set and a group held in part", () => {
    const cameras = keysOf("cameras");
    const tables = threeLanguages([...keysOf("gallery.publish"), ...cameras.slice(1), "gallery.publish.extra"]);
    expect(checkNamespace("engagements", tables)).toEqual(
      ["en", "es", "fr"].flatMap((language) => [
        `engagements: ${language} has gallery.publish.extra, which is not a key of the namespace`,
        `engagements: ${language} holds part of the group cameras (camera calibration and bodies); it lacks ${cameras[0]}`,
      ]),
    );
  });

  it("still refuses a plural half and a language that lacks a key", () => {
    const keys = keysOf("gallery.cull");
    const es = table(keys, "es") as { gallery: { cull: Record<string, string> } };
    delete es.gallery.cull["finishCullGated_other"];
    expect(checkNamespace("engagements", { en: table(keys, "en"), es })).toEqual([
      "engagements: es lacks gallery.cull.finishCullGated_other",
      "engagements: es has gallery.cull.finishCullGated_one without gallery.cull.finishCullGated_other",
      "engagements: es holds part of the group gallery.cull (gallery review); it lacks gallery.cull.finishCullGated_other",
    ]);
  });
});
