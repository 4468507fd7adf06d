// The rules every namespace keeps in its three languages: the same keys,
// plural texts in complete pairs, and the same inserted values. A namespace
// with a fixed key set also holds no other key and no group in part.
import { engagementsContract, type NamespaceContract } from "./engagements-contract";
import { schoolsContract } from "./schools-contract";

const CONTRACTS: Readonly<Record<string, NamespaceContract>> = { engagements: engagementsContract, schools: schoolsContract };

type Tree = { [key: string]: unknown };

export function flattenKeys(tree: Tree, prefix = ""): Map<string, string> {
  const out = new Map<string, string>();
  for (const [key, value] of Object.entries(tree)) {
    const path = prefix === "" ? key : `${prefix}.${key}`;
    if (value !== null && typeof value === "object") {
      for (const [k, v] of flattenKeys(value as Tree, path)) out.set(k, v);
    } else {
      out.set(path, String(value));
    }
  }
  return out;
}

const insertedNames = (text: string) => [...text.matchAll(/\{\{\s*([\w.]+)\s*\}\}/g)].map((m) => m[1]!).sort().join(",");

/** Problems of one namespace across its languages; empty when it keeps every rule. */
export function checkNamespace(namespace: string, byLanguage: Record<string, Tree>, contract: NamespaceContract | undefined = CONTRACTS[namespace]): string[] {
  const problems: string[] = [];
  const flat = Object.entries(byLanguage).map(([language, tree]) => [language, flattenKeys(tree)] as const);
  const [first, ...others] = flat;
  if (first === undefined) return problems;
  const [baseLanguage, base] = first;
  for (const [language, keys] of others) {
    for (const key of base.keys()) if (!keys.has(key)) problems.push(`${namespace}: ${language} lacks ${key}`);
    for (const key of keys.keys()) if (!base.has(key)) problems.push(`${namespace}: ${language} has ${key}, ${baseLanguage} does not`);
  }
  for (const [language, keys] of flat) {
    for (const [key, text] of keys) {
      // A key of a fixed set is a plural only when the set says so
      // ("capture_one" names an editor).
      const plural = contract?.keys.has(key) === true && !contract.pluralKeys.has(key) ? null : /_(one|other)$/.exec(key);
      if (plural !== null) {
        const twin = key.replace(/_(one|other)$/, plural[1] === "one" ? "_other" : "_one");
        if (!keys.has(twin)) problems.push(`${namespace}: ${language} has ${key} without ${twin}`);
      }
      const baseText = base.get(key);
      if (baseText !== undefined && insertedNames(baseText) !== insertedNames(text)) {
        problems.push(`${namespace}: ${language} ${key} inserts {${insertedNames(text)}}, ${baseLanguage} {${insertedNames(baseText)}}`);
      }
    }
  }
  if (contract !== undefined) for (const [language, keys] of flat) problems.push(...checkContract(namespace, language, keys, contract));
  return problems;
}

function checkContract(namespace: string, language: string, keys: Map<string, string>, contract: NamespaceContract): string[] {
  const problems: string[] = [];
  for (const key of keys.keys()) if (!contract.keys.has(key)) problems.push(`${namespace}: ${language} has ${key}, which is not a key of the namespace`);
  for (const group of contract.groups) {
    const missing = group.keys.filter((key) => !keys.has(key));
    if (missing.length > 0 && missing.length < group.keys.length) {
      problems.push(`${namespace}: ${language} holds part of the group ${group.path} (${group.screen}); it lacks ${missing.join(", ")}`);
    }
  }
  return problems;
}
