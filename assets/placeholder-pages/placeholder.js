// Shows the shell's state record, at load and on every "state" event.
const bridge = window.__WRENFIELD_BRIDGE__;
const out = document.getElementById('state');
const show = (state) => { out.textContent = JSON.stringify(state); };
if (bridge) {
  bridge.listen('state', (event) => show(event.payload));
  // Nothing to write before a quit: say so at once.
  bridge.listen('desktop-will-quit', () => bridge.invoke('desktop_flushed').catch(() => {}));
  bridge.invoke('state_get').then(show, (error) => { out.textContent = `error: ${error}`; });
} else {
  out.textContent = 'Not running inside the Wrenfield desktop app.';
}
