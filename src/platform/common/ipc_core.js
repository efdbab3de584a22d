// The IPC core, injected into every page at document start before the service bundles; the shell
// builds it in as text (platform/global_scripts.h describes what it offers the page).
(function () {
  if (window.__KIVO_IPC__) return;
  var key = window.__KIVO_IPC_KEY__;
  try { delete window.__KIVO_IPC_KEY__; } catch (e) {}
  // Only the pages that may call the shell get the key; others are plain web pages.
  if (typeof key !== 'string') return;
  // Taken before any page script runs, so that none can stand in for them and read the key.
  var stringify = JSON.stringify;
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kivo;
  var post = handler ? handler.postMessage.bind(handler) : null;
  var pending = {};
  var next = 1;
  var listeners = {};
  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      var id = next++;
      pending[id] = { resolve: resolve, reject: reject };
      try {
        post(stringify({ key: key, id: id, cmd: String(cmd), args: args === undefined ? {} : args }));
      } catch (e) {
        delete pending[id];
        reject(String(e));
      }
    });
  }
  function settle(id, ok, value) {
    var p = pending[id];
    if (!p) return;
    delete pending[id];
    (ok ? p.resolve : p.reject)(value);
  }
  // The number of listeners that got the event.
  function dispatch(event, payload) {
    var list = (listeners[event] || []).slice();
    list.forEach(function (l) {
      try { l.handler({ event: event, id: l.id, payload: payload }); } catch (e) { console.error(e); }
    });
    return list.length;
  }
  function listen(event, handler) {
    return invoke('plugin:event|listen', { event: event, target: { kind: 'Any' }, handler: 0 }).then(function (id) {
      (listeners[event] = listeners[event] || []).push({ id: id, handler: handler });
      return function unlisten() {
        listeners[event] = (listeners[event] || []).filter(function (l) { return l.id !== id; });
        return invoke('plugin:event|unlisten', { event: event, eventId: id }).catch(function () {});
      };
    });
  }
  function currentWindow() {
    var label = 'main';
    function call(name) { return function () { return invoke('plugin:window|' + name, { label: label }); }; }
    return {
      label: label,
      minimize: call('minimize'),
      toggleMaximize: call('toggle_maximize'),
      startDragging: call('start_dragging'),
      close: call('close'),
      isMaximized: call('is_maximized')
    };
  }
  Object.defineProperty(window, '__KIVO_IPC__', {
    value: Object.freeze({ invoke: invoke, settle: settle, dispatch: dispatch }),
    writable: false, configurable: false
  });
  Object.defineProperty(window, '__KIVO_SHELL__', {
    value: {
      core: { invoke: invoke },
      event: {
        listen: listen,
        emit: function (event, payload) { return invoke('plugin:event|emit', { event: event, payload: payload }); }
      },
      window: { getCurrentWindow: currentWindow },
      app: {
        getVersion: function () { return invoke('plugin:app|version'); },
        getName: function () { return invoke('plugin:app|name'); }
      }
    },
    writable: false, configurable: false
  });
  document.addEventListener('mousedown', function (e) {
    var t = e.target;
    if (e.button !== 0 || !t || !t.closest) return;
    var region = t.closest('[data-kivo-drag-region]');
    if (!region || region.getAttribute('data-kivo-drag-region') === 'false') return;
    e.preventDefault();
    var cmd = e.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging';
    invoke(cmd, {}).catch(function () {});
  }, true);
})();
