// Links that ask for a new browsing context (target=_blank, or a click with
// Ctrl or Shift held) would otherwise open nothing: the shell makes no new
// windows for them. Web, mail and phone links among them go to the desktop's
// browser, mail program or dialer through the opener instead.
(function () {
  'use strict';

  const internals = window.__SHELL_INTERNALS__;
  if (!internals || typeof internals.invoke !== 'function') return;

  // Captured before page scripts run, so a page cannot redirect the call.
  const invoke = internals.invoke;
  const apply = Reflect.apply;
  const URLClass = URL;
  const ElementClass = Element;
  const composedPath = Event.prototype.composedPath;
  const getAttribute = Element.prototype.getAttribute;
  const getAttributeNS = Element.prototype.getAttributeNS;
  const toLowerCase = String.prototype.toLowerCase;
  const preventDefault = Event.prototype.preventDefault;
  const then = Promise.prototype.then;
  const XLINK = 'http://www.w3.org/1999/xlink';
  const OPENABLE = ['http:', 'https:', 'mailto:', 'tel:'];

  // The nearest <a> or <area> with an address on the click's path (shadow
  // trees included), as an absolute URL.
  function linkAddress(event) {
    const path = apply(composedPath, event, []);
    for (let i = 0; i < path.length; i++) {
      const node = path[i];
      if (!(node instanceof ElementClass)) continue;
      const name = node.localName;
      if (name !== 'a' && name !== 'area') continue;
      const href = apply(getAttribute, node, ['href']) ?? apply(getAttributeNS, node, [XLINK, 'href']);
      if (href === null) continue;
      const target = apply(getAttribute, node, ['target']) ?? '';
      try {
        return { url: new URLClass(href, document.baseURI), target: apply(toLowerCase, target, []) };
      } catch (e) {
        return null;
      }
    }
    return null;
  }

  window.addEventListener('click', function (event) {
    // A listener on window in the bubbling phase: the page's own handlers
    // have had their say, and a click they cancelled stays cancelled.
    if (event.button !== 0 || event.metaKey || event.altKey || event.defaultPrevented) return;
    const link = linkAddress(event);
    if (!link) return;
    const newContext = link.target === '_blank' || event.ctrlKey || event.shiftKey;
    if (!newContext || OPENABLE.indexOf(link.url.protocol) < 0) return;
    apply(preventDefault, event, []);
    const pending = invoke('plugin:opener|open_url', { url: link.url.href });
    // A refusal (a page without the grant) only means nothing opens.
    apply(then, pending, [undefined, function () {}]);
  });
})();
