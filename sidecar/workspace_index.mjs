// Walks the working folder for IndexWorkspace: files below it, skipping
// version-control and dependency folders and, when asked, what the root
// .gitignore names (plain names and simple globs).
import fs from 'node:fs';
import path from 'node:path';
import { countSymbols, isSourceFile } from './workspace_symbols.mjs';

const ALWAYS_SKIPPED = new Set(['.git', 'node_modules', '.dart_tool', 'build', '.idea']);
const MAX_FILES = 200_000;
const PARALLEL_READS = 16;

function ignoreMatchers(root) {
  let text = '';
  try {
    text = fs.readFileSync(path.join(root, '.gitignore'), 'utf8');
  } catch {
    return [];
  }
  return text
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line && !line.startsWith('#') && !line.startsWith('!'))
    .map((pattern) => {
      const anchored = pattern.startsWith('/');
      const body = pattern.replace(/^\/+/, '').replace(/\/+$/, '');
      const regex = new RegExp(
        '^' + body.replace(/[.+^${}()|[\]\\]/g, '\\$&').replace(/\*\*/g, '\u0000').replace(/\*/g, '[^/]*').replace(/\?/g, '[^/]').replace(/\u0000/g, '.*') + '$',
      );
      return (relative) => (anchored || body.includes('/') ? regex.test(relative) : relative.split('/').some((part) => regex.test(part)));
    });
}

// Asynchronous throughout, so Health and live streams are served while a
// large project is walked: folders are listed and source files read on the
// I/O threads, a few files at a time, and every await lets other calls in.
export async function indexWorkspace(cwd, respectIgnore) {
  const root = await fs.promises.realpath(cwd);
  const matchers = respectIgnore ? ignoreMatchers(root) : [];
  let fileCount = 0;
  let symbolEntryCount = 0;
  const pending = [''];
  while (pending.length > 0 && fileCount < MAX_FILES) {
    const relativeDir = pending.pop();
    let entries;
    try {
      entries = await fs.promises.readdir(path.join(root, relativeDir), { withFileTypes: true });
    } catch {
      continue;
    }
    const sources = [];
    for (const entry of entries) {
      const relative = relativeDir ? `${relativeDir}/${entry.name}` : entry.name;
      if (ALWAYS_SKIPPED.has(entry.name) || matchers.some((match) => match(relative))) continue;
      if (entry.isDirectory()) pending.push(relative);
      else if (entry.isFile()) {
        fileCount += 1;
        if (isSourceFile(entry.name)) sources.push(path.join(root, relative));
      }
    }
    for (let at = 0; at < sources.length; at += PARALLEL_READS) {
      const counts = await Promise.all(sources.slice(at, at + PARALLEL_READS).map(countSymbols));
      for (const count of counts) symbolEntryCount += count;
    }
  }
  return { fileCount, symbolEntryCount };
}
