// The benchmark page: the message editor and a plain text area side by side.
import { lightTheme } from "@lumenfold/workspace-ui";
import { MESSAGE_VARIABLES } from "@lumenfold/workspace-core";
import { ThemeProvider } from "@mui/material/styles";
import { useState } from "react";
import { createRoot } from "react-dom/client";

import { MessageEditor } from "../../ui/apps/photographer/src/features/message-templates/message-editor";
import type { MessageDocument } from "@lumenfold/workspace-core";

const labels = {
  bold: "Bold", italic: "Italic", link: "Link", bulletList: "Bulleted list", orderedList: "Numbered list",
  insertVariable: "Insert variable", toolbar: "Message formatting", editor: "Message editor", noMatches: "No matching variables",
  url: "URL", urlName: "Link URL", urlPlaceholder: "https://example.com", urlInvalid: "Invalid", remove: "Remove", apply: "Apply",
};

function Page() {
  // As in the view: the page keeps the document and hands it back.
  const [doc, setDoc] = useState<MessageDocument | undefined>(undefined);
  const [text, setText] = useState("");
  return (
    <ThemeProvider theme={lightTheme}>
      <div style={{ display: "flex", gap: 24, padding: 24 }}>
        <div style={{ flex: 1 }}>
          <MessageEditor value={doc} onChange={setDoc} variables={MESSAGE_VARIABLES} translate={(key) => key} toolbarLabels={labels} />
        </div>
        <textarea aria-label="Plain" style={{ flex: 1, minHeight: 160 }} value={text} onChange={(event) => setText(event.target.value)} />
      </div>
    </ThemeProvider>
  );
}

createRoot(document.getElementById("root")!).render(<Page />);
