// The page's Notification, raising desktop notifications through the shell.
// Permission is the shell's to give and it never asks the user: the page reads
// it from `Notification.permission`, which the shell's answer fills in shortly
// after the page loads.
(function () {
  'use strict';

  const internals = window.__SHELL_INTERNALS__;
  if (!internals) {
    return;
  }
  const invoke = internals.invoke;
  const assign = Object.assign;
  const freeze = Object.freeze;
  const defineProperty = Object.defineProperty;
  const ErrorCtor = Error;
  const promiseThen = Promise.prototype.then;
  const apply = Reflect.apply;

  let permission = 'default';

  function then(promise, onFulfilled, onRejected) {
    return apply(promiseThen, promise, [onFulfilled, onRejected]);
  }

  function ignore() {}

  function Notification(title, options) {
    const record = assign({}, options);
    record.title = title;
    freeze(record);
    // The page hears nothing of the outcome, as a browser tells a page
    // nothing of what the desktop did with its notification.
    try {
      then(invoke('plugin:notification|notify', { options: record }), ignore, ignore);
    } catch (failure) {
      // Options that cannot be sent (a cycle, say) are dropped the same way.
    }
  }

  // Browser code closes the notifications it made; here the desktop's
  // notification server owns them once shown.
  Notification.prototype.close = function close() {};

  defineProperty(Notification, 'permission', {
    get: function () {
      return permission;
    },
    set: function () {
      throw new ErrorCtor('Readonly property');
    },
    enumerable: true,
    configurable: false,
  });

  defineProperty(Notification, 'requestPermission', {
    value: function requestPermission() {
      return then(invoke('plugin:notification|request_permission'), function (result) {
        permission = result === 'prompt' || result === 'prompt-with-rationale' ? 'default' : result;
        return result;
      });
    },
    writable: false,
    enumerable: true,
    configurable: false,
  });

  defineProperty(window, 'Notification', {
    value: Notification,
    writable: true,
    enumerable: false,
    configurable: true,
  });

  // Pages that may not use notifications (any window but `main` for the
  // workspace) are refused here and keep "default".
  then(
    invoke('plugin:notification|is_permission_granted'),
    function (granted) {
      if (granted === undefined || granted === null) {
        permission = 'default';
      } else {
        permission = granted ? 'granted' : 'denied';
      }
    },
    ignore
  );
})();
