// Counts the top-level declarations of a source file (classes, functions,
// enums, mixins, extensions) for the workspace index.
import fs from 'node:fs';
import path from 'node:path';

const SOURCE_EXTENSIONS = new Set(['.dart', '.js', '.mjs', '.ts', '.tsx', '.jsx', '.py', '.go', '.rs', '.java', '.kt', '.swift', '.c', '.cc', '.cpp', '.h']);
const MAX_BYTES = 1024 * 1024;
const DECLARATION = /^(?:export\s+)?(?:abstract\s+|sealed\s+|final\s+|public\s+|pub\s+|async\s+|static\s+)*(?:class|enum|mixin|extension|interface|struct|trait|fn|func|function|def|typedef)\s+[A-Za-z_$][\w$]*/;

export function isSourceFile(file) {
  return SOURCE_EXTENSIONS.has(path.extname(file).toLowerCase());
}

// Reads without blocking the event loop; a file it cannot read counts 0.
export async function countSymbols(file) {
  if (!isSourceFile(file)) return 0;
  let text;
  try {
    if ((await fs.promises.stat(file)).size > MAX_BYTES) return 0;
    text = await fs.promises.readFile(file, 'utf8');
  } catch {
    return 0;
  }
  return countSymbolsInText(text);
}

export function countSymbolsInText(text) {
  let count = 0;
  for (const line of text.split('\n')) {
    if (DECLARATION.test(line.trim())) count += 1;
  }
  return count;
}
