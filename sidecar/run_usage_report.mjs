// A run's usage reported to the backend at the run's end, by us: the backend
// learns what a billed turn's runs used without relying on the desktop
// program to tell it. The turn's run token is the report's credential; the
// backend finds the turn by it, prices the counts at the turn's rates and
// records them under the run's id, the key the program's own report of the
// run carries, so the run is paid once whichever report comes first.
//
// The report never fails or delays a run, and no line we print carries the
// token.
import { redact } from './run_token_verify.mjs';

// The endpoint's address, which the desktop program sets when it starts us.
export const RUN_USAGE_URL_ENV = 'ORVANE_RUN_USAGE_URL';
// How long one report may take before it is given up.
export const RUN_USAGE_REPORT_TIMEOUT_MS = 15_000;

// The endpoint's address when one is set and it is an http(s) address, else ''.
export function runUsageEndpoint(env = process.env) {
  const text = String(env[RUN_USAGE_URL_ENV] ?? '').trim();
  if (!text) return '';
  try {
    const url = new URL(text);
    return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : '';
  } catch {
    return '';
  }
}

function count(value) {
  const number = Number(value);
  return Number.isSafeInteger(number) && number > 0 ? number : 0;
}

// Posts the run's token counts in the callable form ({"data": …}). Resolves
// true when the backend took the report; false when there was nothing to
// report or it failed, which is logged (without the token). Never rejects.
export async function reportRunUsage({ url, runToken, runId, usage, log, timeoutMs = RUN_USAGE_REPORT_TIMEOUT_MS }) {
  const counts = { inputTokens: count(usage?.inputTokens), outputTokens: count(usage?.outputTokens), cacheReadTokens: count(usage?.cacheReadTokens) };
  if (!url || !runToken || !runId || (!counts.inputTokens && !counts.outputTokens && !counts.cacheReadTokens)) return false;
  const say = (line) => log(redact(line, [runToken]));
  try {
    const response = await fetch(url, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ data: { runToken, runId, usage: counts } }),
      // The token goes to the address we were given and nowhere else.
      redirect: 'error',
      signal: AbortSignal.timeout(timeoutMs),
    });
    const text = await response.text().catch(() => '');
    if (response.ok) return true;
    let reason = '';
    try {
      const error = JSON.parse(text)?.error;
      reason = [error?.status, error?.message].filter((part) => typeof part === 'string').join(' ');
    } catch {
      reason = '';
    }
    say(`AgentHost: the backend refused the usage of run ${runId}: HTTP ${response.status}${reason ? ` ${reason}` : ''}`);
  } catch (error) {
    const cause = error?.cause?.code ?? error?.cause?.message ?? '';
    say(`AgentHost: the usage of run ${runId} did not reach the backend: ${error?.message ?? error}${cause ? ` (${cause})` : ''}`);
  }
  return false;
}
