// A streaming client for an OpenAI-compatible chat-completions endpoint.
// Yields the parsed chunks of the server-sent event stream.
import { modelApiKey } from './run_token_verify.mjs';

export function endpointSettings(requestKey) {
  const baseUrl = (process.env.ORVANE_MODEL_ENDPOINT_BASE_URL ?? '').trim();
  const model = (process.env.ORVANE_MODEL_NAME ?? '').trim();
  const key = (requestKey ?? '').trim() || modelApiKey();
  return { baseUrl, model, key };
}

function endpointUrl(baseUrl, suffix) {
  return baseUrl.replace(/\/+$/, '') + suffix;
}

// Every model step sends the agent's whole history again, and it only grows
// (messages are added, never changed): each message is encoded once, and a
// step's body joins the encoded messages with the rest of the request.
const encodedMessages = new WeakMap();

function encodedMessage(message) {
  let bytes = encodedMessages.get(message);
  if (!bytes) {
    bytes = Buffer.from(JSON.stringify(message));
    encodedMessages.set(message, bytes);
  }
  return bytes;
}

// The request's JSON as UTF-8 bytes, `messages` first.
export function encodeRequestBody(body) {
  const { messages, ...rest } = body;
  if (!Array.isArray(messages)) return Buffer.from(JSON.stringify(body));
  const parts = [Buffer.from('{"messages":[')];
  messages.forEach((message, index) => {
    if (index > 0) parts.push(Buffer.from(','));
    parts.push(encodedMessage(message));
  });
  const others = JSON.stringify(rest);
  parts.push(Buffer.from(others === '{}' ? ']}' : '],' + others.slice(1)));
  return Buffer.concat(parts);
}

export async function* streamChatCompletion({ baseUrl, key, body, signal }) {
  let response;
  try {
    response = await fetch(endpointUrl(baseUrl, '/chat/completions'), {
      method: 'POST',
      headers: { 'content-type': 'application/json', ...(key ? { authorization: `Bearer ${key}` } : {}) },
      body: encodeRequestBody({ ...body, stream: true, stream_options: { include_usage: true } }),
      signal,
    });
  } catch (cause) {
    if (signal?.aborted) throw cause;
    const error = new Error(`the model endpoint could not be reached: ${cause?.message ?? cause}`);
    error.code = 'model_endpoint_unreachable';
    throw error;
  }
  if (!response.ok) {
    const text = (await response.text()).slice(0, 500);
    const error = new Error(`model endpoint answered ${response.status}: ${text}`);
    error.code = 'model_endpoint_error';
    throw error;
  }
  const decoder = new TextDecoder();
  let buffer = '';
  let finished = false;
  const reader = response.body[Symbol.asyncIterator]();
  for (;;) {
    let next;
    try {
      next = await reader.next();
    } catch (cause) {
      if (signal?.aborted) throw cause;
      const error = new Error(`the model stream broke: ${cause?.message ?? cause}`);
      error.code = 'model_stream_dropped';
      throw error;
    }
    if (next.done) break;
    buffer += decoder.decode(next.value, { stream: true });
    // Lines are read from a moving start and the rest kept once per network
    // chunk: cutting the buffer after each line copies it once per line.
    let start = 0;
    let index;
    while ((index = buffer.indexOf('\n', start)) >= 0) {
      const line = buffer.slice(start, index).trim();
      start = index + 1;
      if (!line.startsWith('data:')) continue;
      const data = line.slice(5).trim();
      if (data === '[DONE]') {
        finished = true;
        return;
      }
      try {
        yield JSON.parse(data);
      } catch {
        // a chunk that is not JSON is skipped
      }
    }
    buffer = buffer.slice(start);
  }
  if (!finished) {
    const error = new Error('the model stream ended before it was complete');
    error.code = 'model_stream_dropped';
    throw error;
  }
}

export async function listEndpointModels({ baseUrl, key, signal }) {
  const response = await fetch(endpointUrl(baseUrl, '/models'), {
    headers: key ? { authorization: `Bearer ${key}` } : {},
    signal,
  });
  if (!response.ok) throw new Error(`model endpoint answered ${response.status}`);
  const body = await response.json();
  const items = Array.isArray(body?.data) ? body.data : [];
  return items.map((item) => String(item?.id ?? '')).filter(Boolean);
}
