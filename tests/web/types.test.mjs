// The package's TypeScript declarations compile against a file that uses
// every export, with the misuses it marks refused (tsc from the tests'
// development dependencies).
import { test } from "node:test";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { ROOT } from "./support.mjs";

test("the TypeScript declarations cover the package's uses and refuse its misuses", () => {
  const here = path.join(ROOT, "tests/web");
  execFileSync(path.join(here, "node_modules/.bin/tsc"), ["--noEmit", "--strict", "--target", "es2022",
    "--module", "nodenext", "--moduleResolution", "nodenext", "--lib", "es2022,dom",
    path.join(here, "types_check.ts")], { cwd: here, stdio: "pipe" });
});
