// Constants of the `path` namespace: this is a Unix shell.
(function () {
  'use strict';

  Object.defineProperty(window.__SHELL_INTERNALS__.plugins, 'path', {
    value: Object.freeze({ sep: '/', delimiter: ':' }),
    writable: false,
    enumerable: true,
    configurable: false,
  });
})();
