#!/usr/bin/env node
// Prints "N passed, N failed" for JUnit XML reports (Vitest, CTest, node's test runner), so the
// test summary comes from the runners' own records instead of their console text. A test case
// with a <failure> or an <error> failed; one with <skipped> counts as neither. Exits 2 when a
// report is missing or holds no test case element at all.
import { readFileSync } from "node:fs";

function count(xml) {
  // Captured output may hold anything inside CDATA; only elements count.
  const text = xml.replace(/<!\[CDATA\[[\s\S]*?\]\]>/g, "").replace(/<!--[\s\S]*?-->/g, "");
  let passed = 0;
  let failed = 0;
  let cases = 0;
  for (const match of text.matchAll(/<testcase\b[^>]*?(?:\/>|>([\s\S]*?)<\/testcase>)/g)) {
    cases++;
    const inner = match[1] ?? "";
    if (/<(failure|error)\b/.test(inner)) failed++;
    else if (!/<skipped\b/.test(inner)) passed++;
  }
  return { passed, failed, cases };
}

let passed = 0;
let failed = 0;
let cases = 0;
for (const file of process.argv.slice(2)) {
  let xml;
  try {
    xml = readFileSync(file, "utf8");
  } catch {
    console.log("0 passed, 0 failed");
    process.exit(2);
  }
  const c = count(xml);
  passed += c.passed;
  failed += c.failed;
  cases += c.cases;
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(cases > 0 ? 0 : 2);
