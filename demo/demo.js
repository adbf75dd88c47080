// The demo workspace: sections, the unread counter and the quick-find
// listener. It uses only what the shell gives every page.
(function () {
  'use strict';
  const shell = window.__SHELL_INTERNALS__;
  const $ = (id) => document.getElementById(id);

  // Sections: every dashboard path serves this page; the path picks the title.
  const section = location.pathname.replace(/^\/dashboard\/?/, '') || 'today';
  for (const link of document.querySelectorAll('nav a')) {
    const current = link.dataset.section === section;
    link.classList.toggle('current', current);
    if (current) $('title').textContent = link.textContent;
  }
  $('address').textContent = location.href;

  $('shell-state').textContent = window.isShell
    ? 'Running inside the Vesko desktop shell, in the window "' +
      shell.metadata.currentWindow.label + '".'
    : 'Not inside the desktop shell: the buttons below need it.';

  // The unread counter.
  let count = 0;
  async function setUnread(next) {
    count = Math.max(0, next);
    $('count').textContent = String(count);
    if (!shell || !shell.invoke) return;
    try {
      await shell.invoke('set_unread', { count: count });
      $('unread-result').textContent = 'set_unread(' + count + '): done';
    } catch (error) {
      $('unread-result').textContent = 'set_unread(' + count + '): ' + error;
    }
  }
  $('more').onclick = () => setUnread(count + 1);
  $('less').onclick = () => setUnread(count - 1);
  $('clear').onclick = () => setUnread(0);

  // The quick-find key: the shell sends Meta+K to the window, then to the
  // document; the window's listener answers it.
  let arrivals = 0;
  window.addEventListener('keydown', (event) => {
    // The document's copy bubbles up to here as well: count the press once.
    if (event.key !== 'k' || !event.metaKey || event.target !== window) return;
    arrivals += 1;
    $('palette-result').textContent = 'Quick-find key received (' + arrivals + ' so far), at ' +
      new Date().toLocaleTimeString() + '.';
    if (!$('palette').open) $('palette').showModal();
  });
  $('close-palette').onclick = () => $('palette').close();
})();
