// Counts the top-level declarations of a source file (classes, functions,
// enums, mixins, extensions) for the workspace index.
import fs from 'node:fs';
import path from 'node:path';

const SOURCE_EXTENSIONS = new Set(['.dart', '.js', '.mjs', '.ts', '.tsx', '.jsx', '.py', '.go', '.rs', '.java', '.kt', '.swift', '.c', '.cc', '.cpp', '.h']);
const MAX_BYTES = 1024 * 1024;
const DECLARATION = /^(?:export\s+)?(?:abstract\s+|sealed\s+|final\s+|public\s+|pub\s+|async\s+|static\s+)*(?:class|enum|mixin|extension|interface|struct|trait|fn|func|function|def|typedef)\s+[A-Za-z_$][\w$]*/;

export function countSymbols(file) {
  if (!SOURCE_EXTENSIONS.has(path.extname(file).toLowerCase())) return 0;
  let text;
  try {
    if (fs.statSync(file).size > MAX_BYTES) return 0;
    text = fs.readFileSync(file, 'utf8');
  } catch {
    return 0;
  }
  let count = 0;
  for (const line of text.split('\n')) {
    if (DECLARATION.test(line.trim())) count += 1;
  }
  return count;
}
