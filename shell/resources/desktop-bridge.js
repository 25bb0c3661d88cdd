// Placed on the window before any page script runs: window.gxDesktop.invoke
// sends one native command and answers a promise of its result. The program
// checks every call itself; this is only the messenger.
(function () {
  'use strict';
  if (typeof qt === 'undefined' || !qt.webChannelTransport) return;
  var transport = qt.webChannelTransport;
  var pending = new Map();
  var nextCall = 1;
  var bridge = new Promise(function (resolve) {
    new QWebChannel(transport, function (channel) {
      var native = channel.objects.gxBridge;
      native.settled.connect(function (callId, ok, value) {
        var call = pending.get(callId);
        if (!call) return;
        pending.delete(callId);
        if (ok) call.resolve(value);
        else call.reject(value);
      });
      resolve(native);
    });
  });
  var desktop = Object.freeze({
    invoke: function (name, args) {
      return bridge.then(function (native) {
        return new Promise(function (resolve, reject) {
          var callId = nextCall++;
          pending.set(callId, { resolve: resolve, reject: reject });
          native.invoke(callId, String(name), args === undefined || args === null ? {} : args);
        });
      });
    },
  });
  Object.defineProperty(window, 'gxDesktop', { value: desktop, enumerable: true });
})();
