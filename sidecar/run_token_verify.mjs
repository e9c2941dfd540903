// The sidecar's secrets and their redaction. The turn's run token arrives as
// the setting source "orvane-run-token:<token>"; the launch token, the run
// secret and the model key arrive once, on standard input at start
// (readLaunchSecrets), never in the environment: what a process was started
// with stays readable in /proc/<pid>/environ to every process of the user,
// the agent's commands included. None of them is ever logged.
const RUN_TOKEN_PREFIX = 'orvane-run-token:';

// Names a secret might have been given under in an environment; scrubbed
// from ours at start and never handed to a command.
export const SECRET_ENV = ['AI_TURN_RUN_SECRET', 'ORVANE_SIDECAR_LAUNCH_TOKEN', 'ORVANE_MODEL_API_KEY', 'CURSOR_API_KEY'];

// How long the program waits for its secrets line.
export const SECRETS_WAIT_MS = 10_000;
const SECRETS_LINE_LIMIT = 64 * 1024;

const sidecarSecrets = { launchToken: '', runSecret: '', modelApiKey: '' };

export function setSidecarSecrets({ launchToken = '', runSecret = '', modelApiKey = '' } = {}) {
  sidecarSecrets.launchToken = String(launchToken).trim();
  sidecarSecrets.runSecret = String(runSecret).trim();
  sidecarSecrets.modelApiKey = String(modelApiKey).trim();
}

export function runSecret() {
  return sidecarSecrets.runSecret;
}

export function modelApiKey() {
  return sidecarSecrets.modelApiKey;
}

// Every secret the sidecar holds, for redaction.
export function knownSecretValues() {
  return [sidecarSecrets.launchToken, sidecarSecrets.runSecret, sidecarSecrets.modelApiKey].filter(Boolean);
}

export function scrubSecretEnvironment(env = process.env) {
  for (const name of SECRET_ENV) delete env[name];
}

// Reads the one JSON line {launchToken, runSecret?, modelApiKey?} the desktop
// program writes to our input. Rejects without a launch token, on a line that
// is not such an object, or when nothing came within `limitMs`.
export function readLaunchSecrets(input = process.stdin, limitMs = SECRETS_WAIT_MS) {
  return new Promise((resolve, reject) => {
    let text = '';
    const finish = (error, value) => {
      clearTimeout(timer);
      input.off('data', onData);
      input.off('end', onEnd);
      input.off('error', onEnd);
      input.pause();
      if (error) reject(error);
      else resolve(value);
    };
    const parse = (line) => {
      let value;
      try {
        value = JSON.parse(line);
      } catch {
        return finish(new Error('the secrets line on standard input is not JSON'));
      }
      if (!value || typeof value !== 'object' || typeof value.launchToken !== 'string' || !value.launchToken.trim()) {
        return finish(new Error('no launch token on standard input'));
      }
      return finish(null, {
        launchToken: value.launchToken.trim(),
        runSecret: typeof value.runSecret === 'string' ? value.runSecret : '',
        modelApiKey: typeof value.modelApiKey === 'string' ? value.modelApiKey : '',
      });
    };
    const onData = (chunk) => {
      text += chunk.toString('utf8');
      const end = text.indexOf('\n');
      if (end >= 0) parse(text.slice(0, end));
      else if (text.length > SECRETS_LINE_LIMIT) finish(new Error('the secrets line on standard input is too long'));
    };
    const onEnd = () => (text.trim() ? parse(text) : finish(new Error('no launch token on standard input')));
    const timer = setTimeout(() => finish(new Error('no launch token on standard input')), limitMs);
    input.on('data', onData);
    input.once('end', onEnd);
    input.once('error', onEnd);
  });
}

export function splitSettingSources(settingSourcesJson) {
  let sources = [];
  if (settingSourcesJson) {
    try {
      const parsed = JSON.parse(settingSourcesJson);
      if (Array.isArray(parsed)) sources = parsed.filter((s) => typeof s === 'string');
    } catch {
      sources = [];
    }
  }
  let runToken = '';
  const rest = [];
  for (const source of sources) {
    if (source.startsWith(RUN_TOKEN_PREFIX)) runToken = source.slice(RUN_TOKEN_PREFIX.length).trim();
    else rest.push(source);
  }
  return { runToken, settingSources: rest };
}

// Secrets shorter than this are not searched for (they would match ordinary text).
const MIN_SECRET_LENGTH = 4;
// Encoded copies are searched for secrets of at least this many bytes: a
// shorter one's encoding is too short to tell from other text.
const MIN_ENCODED_SECRET_BYTES = 12;

// The part of the Base64 text of `bytes` that does not depend on what stands
// before and after them, when `offset` bytes (mod 3) come before them.
function base64Core(bytes, offset) {
  const padded = Buffer.concat([Buffer.alloc(offset), bytes, Buffer.alloc(2)]).toString('base64');
  return padded.slice(Math.ceil((8 * offset) / 6), Math.floor((8 * (offset + bytes.length)) / 6));
}

// A secret and the copies of it a command could print to get it past a plain
// search: Base64 (standard and URL-safe, at each alignment) and hex.
function encodedForms(secret) {
  const bytes = Buffer.from(secret, 'utf8');
  if (bytes.length < MIN_ENCODED_SECRET_BYTES) return [secret];
  const forms = [secret, bytes.toString('hex'), bytes.toString('hex').toUpperCase()];
  for (let offset = 0; offset < 3; offset += 1) {
    const core = base64Core(bytes, offset);
    forms.push(core, core.replace(/\+/g, '-').replace(/\//g, '_'));
  }
  return forms;
}

// Every text to take out for `secrets`, longest first (a form may hold another).
function usable(secrets) {
  const plain = secrets.filter((secret) => typeof secret === 'string' && secret.length >= MIN_SECRET_LENGTH);
  return [...new Set(plain.flatMap(encodedForms))].sort((a, b) => b.length - a.length);
}

function replaceForms(text, forms) {
  let out = String(text);
  for (const form of forms) out = out.split(form).join('***');
  return out;
}

// Removes every known secret from a text before it is printed, also as an
// encoded copy.
export function redact(text, secrets) {
  return replaceForms(text, usable(secrets));
}

// Redacts a value that goes to the model, the stream and the run log: every
// string inside it, keys kept.
export function redactValue(value, secrets) {
  if (usable(secrets).length === 0) return value;
  if (typeof value === 'string') return redact(value, secrets);
  if (Array.isArray(value)) return value.map((item) => redactValue(item, secrets));
  if (value && typeof value === 'object') {
    return Object.fromEntries(Object.entries(value).map(([key, item]) => [key, redactValue(item, secrets)]));
  }
  return value;
}

// Redacts a stream that arrives in pieces: a secret cut between two pieces is
// still found. push() answers the text that is safe to pass on; the end of a
// piece that could be the start of a secret is held back until the next piece
// or flush().
export class StreamRedactor {
  constructor(secrets) {
    this.secrets = usable(secrets);
    this.held = '';
  }

  push(text) {
    if (this.secrets.length === 0) return text;
    const joined = replaceForms(this.held + text, this.secrets);
    let keep = 0;
    for (const secret of this.secrets) {
      for (let length = Math.min(secret.length - 1, joined.length); length > keep; length -= 1) {
        if (joined.endsWith(secret.slice(0, length))) {
          keep = length;
          break;
        }
      }
    }
    this.held = joined.slice(joined.length - keep);
    return joined.slice(0, joined.length - keep);
  }

  flush() {
    const rest = this.held;
    this.held = '';
    return rest;
  }
}
