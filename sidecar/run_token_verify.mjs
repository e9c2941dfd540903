// The turn's run token arrives as the setting source "orvane-run-token:<token>";
// the run secret only through AI_TURN_RUN_SECRET. Neither is ever logged.
const RUN_TOKEN_PREFIX = 'orvane-run-token:';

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

export function runSecret() {
  return process.env.AI_TURN_RUN_SECRET ?? '';
}

// Removes every known secret from a text before it is printed.
export function redact(text, secrets) {
  let out = String(text);
  for (const secret of secrets) {
    if (secret && secret.length >= 4) out = out.split(secret).join('***');
  }
  return out;
}
