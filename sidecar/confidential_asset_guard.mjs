// Keeps the agent's file tools inside the working folder and away from
// credential files. Paths are compared in canonical (symlink-resolved) form.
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
  return path.join(fs.realpathSync(existing), ...rest);
}

// Resolves a tool's path argument inside `root`. Throws for absolute paths
// outside the root, "..", empty paths and symlinks that lead out.
export function resolveInside(root, requested) {
  const text = String(requested ?? '').trim();
  if (!text) throw new Error('path is empty');
  const canonicalRoot = fs.realpathSync(root);
  const candidate = path.isAbsolute(text) ? text : path.join(canonicalRoot, text);
  const canonical = canonicalOf(path.normalize(candidate));
  const relative = path.relative(canonicalRoot, canonical);
  if (relative === '' ) return { absolute: canonical, relative: '.' };
  if (relative.startsWith('..') || path.isAbsolute(relative)) {
    throw new Error(`path is outside the working folder: ${text}`);
  }
  return { absolute: canonical, relative: relative.split(path.sep).join('/') };
}
