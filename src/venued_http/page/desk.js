"use strict";
// The front desk: every room's state from the service's WebSocket, kept live, and the controls
// a desk needs. The whole state comes again on every (re)connection.
(function () {
  const TEXTS = {
    en: {
      title: "Front desk", live: "Live", connecting: "Connecting…", online: "Online", offline: "Offline",
      program: "Program", recall: "Recall", recalled: "(recalled P{n})", mic: "Mic", music: "Music",
      effect: "Effect", echo: "Echo", readonly: "Read only", other: "中文", unknown: "—",
      micMute: "Mic", musicMute: "Music", output: "Out {n}", mute: "mute",
      mutes: "Mutes (red: muted)"
    },
    zh: {
      title: "前台", live: "已连接", connecting: "正在连接…", online: "在线", offline: "离线",
      program: "程序", recall: "调用", recalled: "（已调用 P{n}）", mic: "话筒", music: "音乐",
      effect: "效果", echo: "回声", readonly: "只读", other: "English", unknown: "—",
      micMute: "话筒", musicMute: "音乐", output: "输出 {n}", mute: "静音",
      mutes: "静音（红色：已静音）"
    }
  };
  const FADERS = [
    { path: "mic/volume_db", text: "mic", unit: " dB" },
    { path: "music/volume_db", text: "music", unit: " dB" },
    { path: "effect/effect_volume_pct", text: "effect", unit: "%" },
    { path: "effect/echo_level_pct", text: "echo", unit: "%" }
  ];
  const OUTPUTS = [0, 1, 2, 3, 4, 5];
  const MUTES = [{ path: "mic/on", text: "micMute" }, { path: "music/on", text: "musicMute" }]
    .concat(OUTPUTS.map(n => ({ path: "outputs/" + n + "/on", output: n })));
  const PATHS = ["name"].concat(FADERS.map(f => f.path), MUTES.map(m => m.path),
    OUTPUTS.map(n => "outputs/" + n + "/name"));

  const query = new URLSearchParams(location.search);
  const token = query.get("token") || "";
  let lang = pickLanguage();
  let socket = null, live = false, retry = 500, nextId = 1, noticeTimer = 0;
  let venue = "", readonly = false, ranges = {};
  const rooms = new Map(); // name -> { view, values, card }

  function pickLanguage() {
    const asked = query.get("lang") || localStorage.getItem("desk-lang");
    if (asked === "zh" || asked === "en") return asked;
    const tags = navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language || "en"];
    for (const tag of tags) {
      const t = String(tag).toLowerCase();
      if (t === "zh" || t.startsWith("zh-")) return "zh";
      if (t === "en" || t.startsWith("en-")) return "en";
    }
    return "en";
  }
  function T(key, n) { return TEXTS[lang][key].replace("{n}", n); }
  const $ = id => document.getElementById(id);

  function connect() {
    const scheme = location.protocol === "https:" ? "wss:" : "ws:";
    let url = scheme + "//" + location.host + "/ws?paths=" + encodeURIComponent(PATHS.join(",")) + "&lang=" + lang;
    if (token) url += "&token=" + encodeURIComponent(token);
    socket = new WebSocket(url);
    socket.onmessage = e => receive(JSON.parse(e.data));
    socket.onclose = () => {
      socket = null;
      setLive(false);
      setTimeout(connect, retry);
      retry = Math.min(retry * 2, 5000);
    };
  }

  function send(message) {
    if (!socket || socket.readyState !== WebSocket.OPEN) return false;
    message.id = nextId++;
    socket.send(JSON.stringify(message));
    return true;
  }

  function receive(m) {
    if (m.type === "state") {
      retry = 500;
      venue = m.venue; readonly = m.readonly; ranges = m.ranges || {};
      rooms.clear();
      $("rooms").textContent = "";
      for (const view of m.rooms) addRoom(view);
      setLive(true);
    } else if (m.type === "value") {
      const room = rooms.get(m.room);
      if (!room) return;
      if (!room.values) room.values = {};
      room.values[m.path] = m.value;
      if (m.path === "name") room.view.program = m.value;
      show(room);
    } else if (m.type === "room") {
      const room = rooms.get(m.name);
      if (!room) return;
      room.view = m;
      if (!m.online) room.values = null;
      show(room);
    } else if (m.type === "reply") {
      for (const el of document.querySelectorAll(".busy")) el.classList.remove("busy");
      if (m.status !== 200) notice(m.error);
    }
  }

  function addRoom(view) {
    const card = $("room").content.firstElementChild.cloneNode(true);
    card.dataset.room = view.name;
    const room = { view: view, values: view.values, card: card };
    rooms.set(view.name, room);
    const faders = card.querySelector(".faders");
    for (const f of FADERS) {
      const row = document.createElement("div");
      row.className = "fader";
      row.dataset.path = f.path;
      const range = ranges[f.path] || { min: 0, max: 100, step: 1 };
      row.innerHTML = '<span class="title"></span><button type="button" class="down">−</button>' +
        '<input type="range"><button type="button" class="up">+</button><span class="value"></span>';
      const slider = row.querySelector("input");
      slider.min = range.min; slider.max = range.max; slider.step = range.step;
      // While a finger holds the slider, changes from elsewhere do not move it under the finger.
      slider.addEventListener("pointerdown", () => { slider.dragging = true; });
      for (const end of ["pointerup", "pointercancel"]) {
        slider.addEventListener(end, () => { slider.dragging = false; });
      }
      slider.addEventListener("input", () => {
        slider.chosen = Number(slider.value);
        row.classList.add("busy");
        row.querySelector(".value").textContent = format(Number(slider.value), f);
      });
      slider.addEventListener("change", () => {
        slider.dragging = false;
        const value = slider.chosen === undefined ? Number(slider.value) : slider.chosen;
        slider.chosen = undefined;
        send({ type: "set", room: view.name, path: f.path, value: value });
      });
      const step = sign => () => {
        row.classList.add("busy");
        send({ type: "set", room: view.name, path: f.path, step: sign * range.step });
      };
      row.querySelector(".down").addEventListener("click", step(-1));
      row.querySelector(".up").addEventListener("click", step(1));
      faders.appendChild(row);
    }
    const mutes = card.querySelector(".mutes");
    for (const m of MUTES) {
      const button = document.createElement("button");
      button.type = "button";
      button.className = "mute";
      button.dataset.path = m.path;
      button.addEventListener("click", () => send({ type: "set", room: view.name, path: m.path, toggle: true }));
      mutes.appendChild(button);
    }
    const select = card.querySelector(".recall-number");
    for (let n = 1; n <= 10; ++n) select.add(new Option("P" + n, String(n)));
    card.querySelector(".recall-go").addEventListener("click",
      () => send({ type: "recall", room: view.name, program: Number(select.value) }));
    $("rooms").appendChild(card);
    show(room);
  }

  function format(value, fader) {
    return value === undefined || value === null ? T("unknown") : value + fader.unit;
  }

  function show(room) {
    const { view, values, card } = room;
    const known = Boolean(view.online && values);
    const usable = known && live && !readonly;
    card.classList.toggle("offline", !view.online);
    card.querySelector(".name").textContent = view.name;
    card.querySelector(".area").textContent = view.area || "";
    card.querySelector(".state").textContent = T(view.online ? "online" : "offline");
    card.querySelector(".program-name").textContent = known && view.program ? view.program : T("unknown");
    card.querySelector(".recalled").textContent = view.recalled ? T("recalled", view.recalled) : "";
    card.querySelector(".reason").textContent = view.online ? "" : (view.reason || "");
    for (const row of card.querySelectorAll(".fader")) {
      const f = FADERS.find(x => x.path === row.dataset.path);
      const value = known ? values[f.path] : undefined;
      row.querySelector(".title").textContent = T(f.text);
      const slider = row.querySelector("input");
      if (!slider.dragging) {
        row.querySelector(".value").textContent = format(value, f);
        if (typeof value === "number") slider.value = value;
      }
      row.classList.toggle("unknown", typeof value !== "number");
      const enabled = usable && typeof value === "number";
      for (const el of row.querySelectorAll("input, button")) el.disabled = !enabled;
    }
    for (const button of card.querySelectorAll(".mute")) {
      const m = MUTES.find(x => x.path === button.dataset.path);
      const on = known ? values[m.path] : undefined;
      let label = m.output === undefined ? T(m.text) : (known && values["outputs/" + m.output + "/name"]) ||
        T("output", m.output + 1);
      button.textContent = label;
      button.title = label + " " + T("mute");
      button.classList.toggle("muted", on === false);
      button.setAttribute("aria-pressed", on === false ? "true" : "false");
      button.disabled = !(usable && typeof on === "boolean");
    }
    card.querySelector(".recall-number").disabled = !usable;
    card.querySelector(".recall-go").disabled = !usable;
    for (const el of card.querySelectorAll("[data-text]")) el.textContent = T(el.dataset.text);
  }

  function setLive(up) {
    live = up;
    texts();
  }

  function texts() {
    document.documentElement.lang = lang === "zh" ? "zh-CN" : "en";
    document.title = (venue ? venue + " · " : "") + T("title");
    $("venue").textContent = venue || T("title");
    $("link").textContent = T(live ? "live" : "connecting");
    $("link").className = "link " + (live ? "up" : "down");
    $("readonly").hidden = !readonly;
    $("readonly").textContent = T("readonly");
    $("lang").textContent = T("other");
    for (const room of rooms.values()) show(room);
  }

  function notice(text) {
    const box = $("notice");
    box.textContent = text;
    box.hidden = false;
    clearTimeout(noticeTimer);
    noticeTimer = setTimeout(() => { box.hidden = true; }, 6000);
  }

  $("lang").addEventListener("click", () => {
    lang = lang === "zh" ? "en" : "zh";
    localStorage.setItem("desk-lang", lang);
    send({ type: "lang", lang: lang });
    texts();
  });
  texts();
  connect();
})();
