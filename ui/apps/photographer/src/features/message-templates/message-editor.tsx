// The rich-text editor of the parent message. Loaded lazily: it pulls in the
// editor engine, which the rest of the workspace never needs.
import Box from "@mui/material/Box";
import ClickAwayListener from "@mui/material/ClickAwayListener";
import Divider from "@mui/material/Divider";
import IconButton from "@mui/material/IconButton";
import Menu from "@mui/material/Menu";
import MenuItem from "@mui/material/MenuItem";
import MenuList from "@mui/material/MenuList";
import Paper from "@mui/material/Paper";
import Portal from "@mui/material/Portal";
import Tooltip from "@mui/material/Tooltip";
import Typography from "@mui/material/Typography";
import { alpha, useTheme } from "@mui/material/styles";
import Link from "@tiptap/extension-link";
import type { MentionNodeAttrs } from "@tiptap/extension-mention";
import { EditorContent, useEditor, useEditorState, type Editor, type JSONContent } from "@tiptap/react";
import StarterKit from "@tiptap/starter-kit";
import { Placeholder } from "@tiptap/extensions";
import type { SuggestionKeyDownProps, SuggestionProps } from "@tiptap/suggestion";
import { filterMessageVariables, isEmptyMessageDocument, type MessageDocument } from "@lumenfold/workspace-core";
import { AtSymbolIcon, BoldIcon, ItalicIcon, LinkIcon, ListBulletIcon, ListNumberedIcon } from "@lumenfold/workspace-ui";
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";

import { isAllowedLinkHref } from "./link-href";
import { LinkPopover, type LinkPopoverLabels } from "./link-popover";
import { variableContent, variableNode, type VariableItem } from "./variable-node";

export interface MessageEditorLabels extends LinkPopoverLabels {
  bold: string;
  italic: string;
  link: string;
  bulletList: string;
  orderedList: string;
  insertVariable: string;
  toolbar: string;
  editor: string;
  noMatches: string;
}

export interface MessageEditorProps {
  value: MessageDocument | undefined;
  onChange: (doc: MessageDocument | undefined) => void;
  variables: ReadonlyArray<{ id: string; labelKey: string }>;
  translate: (key: string) => string;
  toolbarLabels: MessageEditorLabels;
  placeholder?: string;
  minHeight?: number;
  editable?: boolean;
}

const EMPTY_DOC: JSONContent = { type: "doc", content: [{ type: "paragraph" }] };

interface SuggestionView {
  items: VariableItem[];
  command: (item: MentionNodeAttrs) => void;
  rect: DOMRect | null;
}

export function MessageEditor({
  value,
  onChange,
  variables,
  translate,
  toolbarLabels,
  placeholder,
  minHeight = 160,
  editable = true,
}: MessageEditorProps) {
  const theme = useTheme();
  // The editor is built once; what its callbacks read lives in refs.
  const latest = useRef({ onChange, variables, translate });
  latest.current = { onChange, variables, translate };

  const [suggestion, setSuggestion] = useState<SuggestionView | null>(null);
  const [highlight, setHighlight] = useState(0);
  const suggestionRef = useRef<{ view: SuggestionView | null; highlight: number }>({ view: null, highlight: 0 });
  suggestionRef.current = { view: suggestion, highlight };

  const extensions = useMemo(() => {
    const show = (props: SuggestionProps<VariableItem, MentionNodeAttrs>) => {
      setSuggestion({ items: props.items, command: props.command, rect: props.clientRect?.() ?? null });
    };
    return [
      StarterKit.configure({ heading: false, dropcursor: false, link: false }),
      Link.configure({
        openOnClick: false,
        autolink: true,
        HTMLAttributes: { rel: "noopener noreferrer", target: "_blank" },
        isAllowedUri: (url) => isAllowedLinkHref(url),
        shouldAutoLink: (url) => isAllowedLinkHref(url),
      }),
      Placeholder.configure({ placeholder: placeholder ?? "", showOnlyCurrent: true }),
      variableNode({
        char: "@",
        items: ({ query }) =>
          filterMessageVariables(latest.current.variables, query, latest.current.translate).map((variable) => ({
            id: variable.id,
            label: latest.current.translate(variable.labelKey),
          })),
        render: () => ({
          onStart: (props) => {
            setHighlight(0);
            show(props);
          },
          onUpdate: (props) => {
            setHighlight(0);
            show(props);
          },
          onKeyDown: ({ event }: SuggestionKeyDownProps) => {
            const { view, highlight: current } = suggestionRef.current;
            if (view === null) return false;
            const count = view.items.length;
            if (event.key === "ArrowDown" || event.key === "ArrowUp") {
              if (count > 0) setHighlight((current + (event.key === "ArrowDown" ? 1 : count - 1)) % count);
              return true;
            }
            if (event.key === "Enter") {
              const item = view.items[current];
              if (item !== undefined) view.command(item);
              return true;
            }
            return false;
          },
          onExit: () => setSuggestion(null),
        }),
      }),
    ];
    // The placeholder is fixed for the editor's life.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const editor = useEditor({
    extensions,
    editable,
    content: (value ?? EMPTY_DOC) as JSONContent,
    editorProps: {
      attributes: {
        role: "textbox",
        "aria-label": toolbarLabels.editor,
        "aria-multiline": "true",
        class: "msg-editor-content",
      },
    },
    onUpdate: ({ editor: current }) => {
      const doc = current.getJSON();
      latest.current.onChange(isEmptyMessageDocument(doc) ? undefined : (doc as MessageDocument));
    },
  });

  // A value from outside that differs from what the editor holds replaces it.
  useEffect(() => {
    if (editor === null) return;
    if (value === undefined && isEmptyMessageDocument(editor.getJSON())) return;
    const wanted = (value ?? EMPTY_DOC) as JSONContent;
    if (JSON.stringify(wanted) !== JSON.stringify(editor.getJSON())) editor.commands.setContent(wanted, { emitUpdate: false });
  }, [editor, value]);

  useEffect(() => {
    // Switching editability is not a change of the message.
    if (editor !== null && editor.isEditable !== editable) editor.setEditable(editable, false);
  }, [editor, editable]);

  const chip = {
    display: "inline-block",
    px: 0.75,
    py: 0.125,
    borderRadius: 1,
    bgcolor: theme.palette.mode === "dark" ? alpha(theme.palette.primary.main, 0.2) : alpha(theme.palette.primary.light, 0.15),
    color: theme.palette.mode === "dark" ? theme.palette.primary.light : theme.palette.primary.dark,
    fontWeight: 500,
    fontSize: "0.875em",
    border: `1px solid ${alpha(theme.palette.primary.light, 0.5)}`,
  };

  return (
    <Box sx={{ border: 1, borderColor: "divider", borderRadius: 1 }}>
      {editable && editor !== null && <Toolbar editor={editor} labels={toolbarLabels} variables={variables} translate={translate} />}
      <Box
        sx={{
          "& .msg-editor-content": { minHeight, p: 1.5, outline: "none" },
          "& .msg-editor-content p": { my: 0.5 },
          "& .msg-variable": chip,
          "& .msg-editor-content a": { color: "primary.main" },
          "& p.is-editor-empty:first-of-type::before": {
            content: "attr(data-placeholder)",
            color: "text.disabled",
            float: "left",
            height: 0,
            pointerEvents: "none",
          },
        }}
      >
        <EditorContent editor={editor} />
      </Box>
      {suggestion !== null && (
        <SuggestionList
          view={suggestion}
          highlight={highlight}
          onHighlight={setHighlight}
          noMatches={toolbarLabels.noMatches}
          onClose={() => setSuggestion(null)}
        />
      )}
    </Box>
  );
}

function SuggestionList({
  view,
  highlight,
  onHighlight,
  noMatches,
  onClose,
}: {
  view: SuggestionView;
  highlight: number;
  onHighlight: (index: number) => void;
  noMatches: string;
  onClose: () => void;
}) {
  const theme = useTheme();
  const rect = view.rect;
  return (
    <Portal>
      <ClickAwayListener onClickAway={onClose}>
        <Paper
          elevation={8}
          role="listbox"
          data-testid="variable-suggestions"
          sx={{
            position: "fixed",
            top: (rect?.bottom ?? 0) + 4,
            left: rect?.left ?? 0,
            minWidth: 220,
            maxWidth: 320,
            py: 0.5,
            zIndex: theme.zIndex.modal + 1,
          }}
        >
          {view.items.length === 0 ? (
            <Typography variant="body2" color="text.secondary" sx={{ px: 2, py: 1 }}>
              {noMatches}
            </Typography>
          ) : (
            <MenuList role="presentation" dense disablePadding autoFocus={false} autoFocusItem={false}>
            {view.items.map((item, index) => (
              <MenuItem
                key={item.id}
                role="option"
                aria-selected={index === highlight}
                selected={index === highlight}
                onMouseEnter={() => onHighlight(index)}
                onMouseDown={(event) => event.preventDefault()}
                onClick={() => view.command(item)}
              >
                {item.label}
              </MenuItem>
            ))}
            </MenuList>
          )}
        </Paper>
      </ClickAwayListener>
    </Portal>
  );
}

function ToolButton({
  label,
  pressed,
  onClick,
  children,
  buttonRef,
  hasPopup,
}: {
  label: string;
  pressed?: boolean;
  onClick: () => void;
  children: ReactNode;
  buttonRef?: (node: HTMLButtonElement | null) => void;
  hasPopup?: boolean;
}) {
  return (
    <Tooltip title={label}>
      <IconButton
        ref={buttonRef}
        size="small"
        aria-label={label}
        aria-pressed={pressed}
        aria-haspopup={hasPopup}
        color={pressed === true ? "primary" : "default"}
        onMouseDown={(event) => event.preventDefault()}
        onClick={onClick}
      >
        {children}
      </IconButton>
    </Tooltip>
  );
}

function Toolbar({
  editor,
  labels,
  variables,
  translate,
}: {
  editor: Editor;
  labels: MessageEditorLabels;
  variables: ReadonlyArray<{ id: string; labelKey: string }>;
  translate: (key: string) => string;
}) {
  const state = useEditorState({
    editor,
    selector: ({ editor: current }) => ({
      bold: current.isActive("bold"),
      italic: current.isActive("italic"),
      bulletList: current.isActive("bulletList"),
      orderedList: current.isActive("orderedList"),
      link: current.isActive("link"),
    }),
  });
  const [linkAnchor, setLinkAnchor] = useState<HTMLButtonElement | null>(null);
  const [linkOpen, setLinkOpen] = useState(false);
  const [variableAnchor, setVariableAnchor] = useState<HTMLButtonElement | null>(null);
  const [variablesOpen, setVariablesOpen] = useState(false);

  return (
    <Box
      role="toolbar"
      aria-label={labels.toolbar}
      sx={{ display: "flex", alignItems: "center", gap: 0.5, px: 1, py: 0.5, borderBottom: 1, borderColor: "divider" }}
    >
      <ToolButton label={labels.bold} pressed={state.bold} onClick={() => editor.chain().focus().toggleBold().run()}>
        <BoldIcon fontSize="small" />
      </ToolButton>
      <ToolButton label={labels.italic} pressed={state.italic} onClick={() => editor.chain().focus().toggleItalic().run()}>
        <ItalicIcon fontSize="small" />
      </ToolButton>
      <Divider orientation="vertical" flexItem />
      <ToolButton label={labels.bulletList} pressed={state.bulletList} onClick={() => editor.chain().focus().toggleBulletList().run()}>
        <ListBulletIcon fontSize="small" />
      </ToolButton>
      <ToolButton label={labels.orderedList} pressed={state.orderedList} onClick={() => editor.chain().focus().toggleOrderedList().run()}>
        <ListNumberedIcon fontSize="small" />
      </ToolButton>
      <Divider orientation="vertical" flexItem />
      <ToolButton label={labels.link} pressed={state.link} buttonRef={setLinkAnchor} hasPopup onClick={() => setLinkOpen(true)}>
        <LinkIcon fontSize="small" />
      </ToolButton>
      <Box sx={{ flex: 1 }} />
      <ToolButton label={labels.insertVariable} buttonRef={setVariableAnchor} hasPopup onClick={() => setVariablesOpen(true)}>
        <AtSymbolIcon fontSize="small" />
      </ToolButton>
      {linkOpen && (
        <LinkPopover
          anchor={linkAnchor}
          labels={labels}
          initialHref={(editor.getAttributes("link").href as string | undefined) ?? ""}
          inLink={state.link}
          onClose={() => setLinkOpen(false)}
          onApply={(href) => {
            const chain = editor.chain().focus().extendMarkRange("link");
            if (href.trim() === "") chain.unsetLink().run();
            else chain.setLink({ href: href.trim() }).run();
            setLinkOpen(false);
          }}
          onRemove={() => {
            editor.chain().focus().extendMarkRange("link").unsetLink().run();
            setLinkOpen(false);
          }}
        />
      )}
      <Menu anchorEl={variableAnchor} open={variablesOpen} onClose={() => setVariablesOpen(false)}>
        {variables.map((variable) => (
          <MenuItem
            key={variable.id}
            onClick={() => {
              setVariablesOpen(false);
              editor.chain().focus().insertContent(variableContent({ id: variable.id, label: translate(variable.labelKey) })).run();
            }}
          >
            {translate(variable.labelKey)}
          </MenuItem>
        ))}
      </Menu>
    </Box>
  );
}

