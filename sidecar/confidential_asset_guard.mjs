// Keeps the agent's file tools inside the working folder and away from
// credential files, and its read tool away from every file the IDE protects
// from the assistant. Paths are compared in canonical (symlink-resolved) form,
// resolved by the system's realpath in one call each.
import fs from 'node:fs';
import path from 'node:path';

// Environment files, Firebase option/config files, Android signing
// properties, admin and service-account keys, key stores and certificates.
const CREDENTIAL_PATTERN =
  /(?:^|\/)(?:\.env(?:\.[^/]+)?|firebase_options\.dart|google-services\.json|GoogleService-Info\.plist|key\.properties|[^/]*firebase-adminsdk[^/]*\.json|service[_-]?account[^/]*\.json|[^/]+\.(?:jks|keystore|p12|pem|mobileprovision))$/i;

export function isProtectedCredentialPath(relativePath) {
  const normalised = String(relativePath || '').replace(/\\/g, '/');
  return CREDENTIAL_PATTERN.test(normalised);
}

// A path in a repository's own folder: a ".git" segment, letter case
// ignored (a file system that ignores case finds ".GIT" as ".git"), and
// trailing dots or blanks too.
export function isRepositoryFolderPath(relativePath) {
  return String(relativePath ?? '')
    .replace(/\\/g, '/')
    .split('/')
    .some((segment) => segment.toLowerCase().replace(/[. ]+$/, '') === '.git');
}

// The IDE's rule for files the assistant may not read (AiProtectedPathsHelper):
// the project README and docs pages ("docs/", a folder, a file) are open; then
// the confidential skill pack locations, skill asset folders and credential
// files are protected; then any Markdown file.
const SKILL_ASSET_PATTERN = /(?:flutter(?:_app|_game)?_skill|web_skill|ux_ui_\w+_skill|design_skill)/i;
const CONFIDENTIAL_LOCATION_PATTERN =
  /(?:^|[/\\])(?:assets[/\\]skills|Documents[/\\]Skills|\.cursor[/\\]skills[/\\]orvane|orvane[-_]?skills(?:[/\\.]|$)|orvane_skill(?:[/\\]|$))/i;
const LEAKED_SKILL_FOLDER_PATTERN =
  /(?:^|[/\\])\.cursor[/\\]skills[/\\](?:orvane|cinematic[-_].+|product[-_]?scroll.*|web[_-]?skill|ux[_-]?ui.*|design[_-]?skill|flutter[_-]?(?:app|game)?[_-]?skill|threejs[_-]?skill)(?:[/\\]|$)/i;
const MARKDOWN_PATTERN = /(?:^|[/\\])[^/\\]+\.md$/i;

export function isProtectedFromAi(relativePath) {
  const text = String(relativePath ?? '').replace(/\\/g, '/').trim();
  if (!text) return false;
  if (text.toLowerCase() === 'readme.md') return false;
  if (text.toLowerCase().startsWith('docs/') && text.split('/').filter(Boolean).length >= 3) return false;
  if (CONFIDENTIAL_LOCATION_PATTERN.test(text) || LEAKED_SKILL_FOLDER_PATTERN.test(text)) return true;
  return SKILL_ASSET_PATTERN.test(text) || CREDENTIAL_PATTERN.test(text) || MARKDOWN_PATTERN.test(text);
}

// The canonical form of the nearest existing ancestor, with the rest joined.
function canonicalOf(target) {
  let existing = target;
  const rest = [];
  while (!fs.existsSync(existing)) {
    const parent = path.dirname(existing);
    if (parent === existing) break;
    rest.unshift(path.basename(existing));
    existing = parent;
  }
  return path.join(fs.realpathSync.native(existing), ...rest);
}

// Resolves a tool's path argument inside `root`. Throws for absolute paths
// outside the root, "..", empty paths and symlinks that lead out.
export function resolveInside(root, requested) {
  const text = String(requested ?? '').trim();
  if (!text) throw new Error('path is empty');
  const canonicalRoot = fs.realpathSync.native(root);
  const candidate = path.isAbsolute(text) ? text : path.join(canonicalRoot, text);
  const canonical = canonicalOf(path.normalize(candidate));
  const relative = path.relative(canonicalRoot, canonical);
  if (relative === '' ) return { absolute: canonical, relative: '.' };
  if (relative.startsWith('..') || path.isAbsolute(relative)) {
    throw new Error(`path is outside the working folder: ${text}`);
  }
  return { absolute: canonical, relative: relative.split(path.sep).join('/') };
}
