// Page globals, set before any page script runs: `isShell`, and
// `__SHELL_INTERNALS__` with its `plugins` and `metadata`. They are read-only
// and cannot be redefined, so page code cannot swap out what the bridge and
// the page's own callers rely on.
(function () {
  'use strict';

  const define = Object.defineProperty;
  const freeze = Object.freeze;
  const hasOwn = Object.prototype.hasOwnProperty;

  function readOnly(target, name, value) {
    define(target, name, { value: value, writable: false, enumerable: true, configurable: false });
  }

  readOnly(window, 'isShell', true);
  if (!hasOwn.call(window, '__SHELL_INTERNALS__')) {
    readOnly(window, '__SHELL_INTERNALS__', {});
  }
  const internals = window.__SHELL_INTERNALS__;
  readOnly(internals, 'plugins', {});

  // A web view's label is its window's label.
  const label = __VESKO_WINDOW_LABEL__;
  readOnly(internals, 'metadata', freeze({
    currentWindow: freeze({ label: label }),
    currentWebview: freeze({ label: label }),
  }));
})();
