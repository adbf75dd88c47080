// The page side of the bridge: the callback registry, `invoke`, the two
// transports (the `ipc` scheme, and the `ipc` message handler once the page's
// content security policy has blocked the scheme) and the delivery of
// answers, channel messages and events.
//
// The invoke key lives only in this closure. Every built-in that handles it is
// captured here, before any page script runs, and the objects that carry it
// have no prototype, so page code that later replaces a built-in (fetch,
// JSON.stringify, Function.prototype.call, a getter on Object.prototype, ...)
// never gets to see it.
(function () {
  // Strict mode also keeps `.caller` from leading a page callback back into
  // these functions.
  'use strict';

  const INVOKE_KEY = __VESKO_INVOKE_KEY__;
  const FRAME = window === window.top ? 'top' : 'embedded';
  // The frame's own origin, as it stands before page code runs: with the
  // message handler, the shell judges the call by it.
  const ORIGIN = String(window.origin);
  const CHANNEL_FETCH = 'plugin:__BRIDGE_CHANNEL__|fetch';
  const LISTEN = 'plugin:event|listen';
  const RESERVED_HEADERS = ['content-type', 'bridge-callback', 'bridge-error', 'bridge-invoke-key', 'bridge-frame'];

  const apply = Reflect.apply;
  const defineProperty = Object.defineProperty;
  const createObject = Object.create;
  const freeze = Object.freeze;
  const objectEntries = Object.entries;
  const objectFromEntries = Object.fromEntries;
  const stringify = JSON.stringify;
  const parseJson = JSON.parse;
  const encodeComponent = encodeURIComponent;
  const toText = String;
  const toLowerCase = String.prototype.toLowerCase;
  const isInteger = Number.isInteger;
  const isArray = Array.isArray;
  const arrayFrom = Array.from;
  const indexOf = Array.prototype.indexOf;
  const fetchFn = window.fetch;
  const HeadersCtor = Headers;
  const headersGet = Headers.prototype.get;
  const responseJson = Response.prototype.json;
  const responseText = Response.prototype.text;
  const responseArrayBuffer = Response.prototype.arrayBuffer;
  const PromiseCtor = Promise;
  const promiseThen = Promise.prototype.then;
  const MapCtor = Map;
  const mapGet = Map.prototype.get;
  const mapSet = Map.prototype.set;
  const mapHas = Map.prototype.has;
  const mapDelete = Map.prototype.delete;
  const Uint8ArrayCtor = Uint8Array;
  const Uint32ArrayCtor = Uint32Array;
  const ArrayBufferCtor = ArrayBuffer;
  const isView = ArrayBuffer.isView;
  const cryptoObject = crypto;
  const getRandomValues = crypto.getRandomValues;
  const consoleObject = console;
  const messageHandlers = window.webkit && window.webkit.messageHandlers;
  const handler = messageHandlers ? messageHandlers.ipc : undefined;
  const handlerPost = handler ? handler.postMessage : undefined;

  function then(promise, onFulfilled, onRejected) {
    return apply(promiseThen, promise, [onFulfilled, onRejected]);
  }

  function resolved(value) {
    return new PromiseCtor((resolve) => resolve(value));
  }

  function warn(text) {
    consoleObject.warn(text);
  }

  // Page callbacks that throw must not stop the delivery of what follows.
  function runSafely(id, data) {
    try {
      runCallback(id, data);
    } catch (failure) {
      consoleObject.error(failure);
    }
  }

  // Callback registry.

  const callbacks = new MapCtor();

  function transformCallback(callback, once) {
    const random = new Uint32ArrayCtor(1);
    let id;
    do {
      apply(getRandomValues, cryptoObject, [random]);
      id = random[0];
    } while (apply(mapHas, callbacks, [id]));
    apply(mapSet, callbacks, [id, (data) => {
      if (once) {
        apply(mapDelete, callbacks, [id]);
      }
      return callback && callback(data);
    }]);
    return id;
  }

  function unregisterCallback(id) {
    apply(mapDelete, callbacks, [id]);
  }

  function runCallback(id, data) {
    const callback = apply(mapGet, callbacks, [id]);
    if (callback) {
      callback(data);
      return;
    }
    warn('[bridge] Couldn\'t find callback id ' + id + '. This happens when the page was reloaded while a command '
      + 'was running.');
  }

  function convertFileSrc(path, protocol = 'asset') {
    return protocol + '://localhost/' + encodeComponent(path);
  }

  // Event listeners of this page, so that one can be dropped on the page side.

  const listeners = new MapCtor();

  function recordListener(event, eventId, handlerId) {
    let byId = apply(mapGet, listeners, [event]);
    if (!byId) {
      byId = new MapCtor();
      apply(mapSet, listeners, [event, byId]);
    }
    apply(mapSet, byId, [eventId, handlerId]);
  }

  function unregisterListener(event, eventId) {
    const byId = apply(mapGet, listeners, [event]);
    if (!byId || !apply(mapHas, byId, [eventId])) {
      return;
    }
    unregisterCallback(apply(mapGet, byId, [eventId]));
    apply(mapDelete, byId, [eventId]);
  }

  // Calls.

  function invoke(cmd, args = {}, options) {
    return new PromiseCtor((resolve, reject) => {
      const callback = transformCallback((result) => {
        unregisterCallback(error);
        if (cmd === LISTEN && args !== null && typeof args === 'object') {
          recordListener(args.event, result, args.handler);
        }
        resolve(result);
      }, true);
      const error = transformCallback((failure) => {
        unregisterCallback(callback);
        reject(failure);
      }, true);
      ipc({ cmd: cmd, callback: callback, error: error, payload: args, options: options });
    });
  }

  // Brownfield: every message goes straight to the transport.
  function ipc(message) {
    postMessage(message);
  }

  let schemeBlocked = false;

  function postMessage(message) {
    if (schemeBlocked) {
      sendThroughHandler(message);
    } else {
      sendThroughScheme(message);
    }
  }

  // Raw bytes for an ArrayBuffer, a typed-array view or an array of byte
  // values; null for anything else. An array holding anything but byte values
  // goes as JSON rather than be cut down to bytes.
  function rawBytes(payload) {
    if (payload instanceof ArrayBufferCtor) {
      return new Uint8ArrayCtor(payload);
    }
    if (isView(payload)) {
      return new Uint8ArrayCtor(payload.buffer, payload.byteOffset, payload.byteLength);
    }
    if (isArray(payload)) {
      for (let i = 0; i < payload.length; i++) {
        const value = payload[i];
        if (typeof value !== 'number' || !isInteger(value) || value < 0 || value > 255) {
          return null;
        }
      }
      return new Uint8ArrayCtor(payload);
    }
    return null;
  }

  function jsonReplacer(key, value) {
    if (value !== null && typeof value === 'object' && typeof value.__BRIDGE_TO_IPC_KEY__ === 'function') {
      return value.__BRIDGE_TO_IPC_KEY__();
    }
    if (value instanceof MapCtor) {
      return objectFromEntries(value);
    }
    if (value instanceof Uint8ArrayCtor) {
      return arrayFrom(value);
    }
    if (value instanceof ArrayBufferCtor) {
      return arrayFrom(new Uint8ArrayCtor(value));
    }
    return value;
  }

  function payloadJson(payload) {
    const text = stringify(payload, jsonReplacer);
    return text === undefined ? 'null' : text;
  }

  // The caller's headers, without the ones the bridge sets itself.
  function callerHeaders(options) {
    const headers = createObject(null);
    const given = options ? options.headers : undefined;
    if (!given) {
      return headers;
    }
    const entries = given instanceof HeadersCtor ? arrayFrom(given) : objectEntries(given);
    for (let i = 0; i < entries.length; i++) {
      const name = toText(entries[i][0]);
      if (apply(indexOf, RESERVED_HEADERS, [apply(toLowerCase, name, [])]) === -1) {
        headers[name] = toText(entries[i][1]);
      }
    }
    return headers;
  }

  function sendThroughScheme(message) {
    const callback = message.callback;
    const error = message.error;
    let headers;
    let body;
    try {
      const bytes = rawBytes(message.payload);
      body = bytes || payloadJson(message.payload);
      headers = callerHeaders(message.options);
      // A header the page got wrong fails this call, not the transport.
      if (message.options && message.options.headers) {
        new HeadersCtor(headers);
      }
      headers['Content-Type'] = bytes ? 'application/octet-stream' : 'application/json';
    } catch (failure) {
      runCallback(error, toText(failure));
      return;
    }
    headers['Bridge-Callback'] = toText(callback);
    headers['Bridge-Error'] = toText(error);
    headers['Bridge-Invoke-Key'] = INVOKE_KEY;
    headers['Bridge-Frame'] = FRAME;
    const init = createObject(null);
    init.method = 'POST';
    init.headers = headers;
    init.body = body;
    then(fetchFn('ipc://localhost/' + encodeComponent(message.cmd), init),
      (response) => readResponse(response, callback, error),
      () => {
        if (!schemeBlocked) {
          schemeBlocked = true;
          warn('[bridge] The ipc scheme is blocked (by the page\'s content security policy?); calls go through '
            + 'the ipc message handler from now on.');
        }
        sendThroughHandler(message);
      });
  }

  function readResponse(response, callback, error) {
    const ok = apply(headersGet, response.headers, ['Bridge-Response']) === 'ok';
    const type = toText(apply(headersGet, response.headers, ['Content-Type']) || '').split(',')[0];
    const read = type === 'application/json' ? responseJson
      : type === 'text/plain' ? responseText
        : responseArrayBuffer;
    then(apply(read, response, []),
      (data) => runCallback(ok ? callback : error, data),
      (failure) => runCallback(error, toText(failure)));
  }

  function sendThroughHandler(message) {
    const callback = message.callback;
    const error = message.error;
    if (!handlerPost) {
      runCallback(error, 'the bridge message handler is not available in this page');
      return;
    }
    let text;
    try {
      const bytes = rawBytes(message.payload);
      const options = createObject(null);
      const given = message.options !== null && typeof message.options === 'object'
        ? objectEntries(message.options) : [];
      for (let i = 0; i < given.length; i++) {
        options[given[i][0]] = given[i][1];
      }
      options.headers = callerHeaders(message.options);
      options.customProtocolIpcBlocked = schemeBlocked;
      // Assembled from primitives: no object that page code could reach
      // ever holds the key. The key comes first, so the shell checks it
      // before it reads anything else.
      text = '{"__BRIDGE_INVOKE_KEY__":' + stringify(INVOKE_KEY)
        + ',"cmd":' + stringify(toText(message.cmd))
        + ',"callback":' + stringify(callback)
        + ',"error":' + stringify(error)
        + ',"payload":' + (bytes ? stringify(arrayFrom(bytes)) : payloadJson(message.payload))
        + ',"binary":' + (bytes ? 'true' : 'false')
        + ',"options":' + stringify(options, jsonReplacer)
        + ',"origin":' + stringify(ORIGIN)
        + ',"frame":' + stringify(FRAME) + '}';
    } catch (failure) {
      runCallback(error, toText(failure));
      return;
    }
    then(apply(handlerPost, handler, [text]),
      (reply) => readReply(reply, callback, error),
      (failure) => runCallback(error, toText(failure)));
  }

  // A reply is {ok, answer: <value descriptor>}. A call refused for a wrong
  // key gets no reply of ours (WebKit then answers undefined): it stays
  // pending.
  function readReply(reply, callback, error) {
    if (typeof reply !== 'string') {
      return;
    }
    let parsed;
    try {
      parsed = parseJson(reply);
    } catch (failure) {
      runCallback(error, toText(failure));
      return;
    }
    then(valueOf(parsed.answer),
      (value) => runCallback(parsed.ok ? callback : error, value),
      (failure) => runCallback(error, failure));
  }

  // Values the shell hands over outside an HTTP answer: written in directly
  // ("json", "bytes"), or waiting in the shell's queue ("queued").
  function immediateValue(descriptor) {
    return descriptor.kind === 'bytes' ? new Uint8ArrayCtor(descriptor.value).buffer : descriptor.value;
  }

  function fetchQueued(id) {
    const headers = createObject(null);
    headers['Bridge-Channel-Id'] = toText(id);
    return invoke(CHANNEL_FETCH, {}, { headers: headers });
  }

  function valueOf(descriptor) {
    return descriptor.kind === 'queued' ? fetchQueued(descriptor.id) : resolved(immediateValue(descriptor));
  }

  // Channel messages, run in index order: one that must be fetched first
  // holds back those after it.

  const channels = new MapCtor();

  function channelMessage(id, index, text) {
    let channel = apply(mapGet, channels, [id]);
    if (!channel) {
      channel = { next: 0, waiting: new MapCtor(), busy: false };
      apply(mapSet, channels, [id, channel]);
    }
    apply(mapSet, channel.waiting, [index, parseJson(text)]);
    deliverChannel(id, channel);
  }

  function deliverChannel(id, channel) {
    while (!channel.busy && apply(mapHas, channel.waiting, [channel.next])) {
      const index = channel.next;
      const descriptor = apply(mapGet, channel.waiting, [index]);
      apply(mapDelete, channel.waiting, [index]);
      channel.next = index + 1;
      if (descriptor.kind !== 'queued') {
        runSafely(id, { message: immediateValue(descriptor), index: index });
        continue;
      }
      channel.busy = true;
      then(fetchQueued(descriptor.id),
        (message) => {
          channel.busy = false;
          runSafely(id, { message: message, index: index });
          deliverChannel(id, channel);
        },
        (failure) => {
          channel.busy = false;
          warn('[bridge] Channel message ' + index + ' could not be fetched: ' + failure);
          deliverChannel(id, channel);
        });
    }
  }

  function eventMessage(handlerId, text) {
    runSafely(handlerId, parseJson(text));
  }

  // Publication.

  function readOnly(target, name, value, enumerable) {
    defineProperty(target, name, { value: value, writable: false, enumerable: enumerable, configurable: false });
  }

  const internals = window.__SHELL_INTERNALS__;
  const pattern = freeze({ pattern: 'brownfield' });
  readOnly(internals, '__BRIDGE_PATTERN__', pattern, true);
  readOnly(internals, 'ipc', ipc, true);
  readOnly(internals, 'postMessage', postMessage, true);
  readOnly(internals, 'transformCallback', transformCallback, true);
  readOnly(internals, 'unregisterCallback', unregisterCallback, true);
  readOnly(internals, 'runCallback', runCallback, true);
  readOnly(internals, 'callbacks', callbacks, true);
  readOnly(internals, 'invoke', invoke, true);
  readOnly(internals, 'convertFileSrc', convertFileSrc, true);
  // How the shell's own scripts hand over channel messages and events.
  readOnly(internals, '__channelMessage', channelMessage, false);
  readOnly(internals, '__eventMessage', eventMessage, false);
  readOnly(window, '__BRIDGE_PATTERN__', pattern, true);
  readOnly(window, '__SHELL_EVENT_INTERNALS__', freeze({ unregisterListener: unregisterListener }), true);

  // The message handler as pages reach it. Left replaceable: a page may have
  // an `ipc` of its own, and the bridge keeps its captured handler anyway.
  window.ipc = freeze({
    postMessage: (text) => (handlerPost ? apply(handlerPost, handler, [toText(text)]) : undefined),
  });
})();
