document.getElementById("root")!.textContent = "Wrenfield";
